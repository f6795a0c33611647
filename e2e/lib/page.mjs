// Driving dashboard pages as a user does: WebDriver clicks and typing on
// elements found by their visible text.

/** XPath of the elements `tag` under `scope` whose whole visible text is `text`. */
export const byText = (tag, text, scope = "") => `${scope}//${tag}[normalize-space()=${JSON.stringify(text)}]`;

async function findXPath(app, xpath) {
  const el = await app.cmd("POST", "/element", { using: "xpath", value: xpath });
  return Object.values(el)[0];
}

/** Clicks the first element matching an XPath once it exists and is enabled (a click on a disabled one is lost). */
export async function clickXPath(app, xpath) {
  await app.waitFor(
    (x) => {
      const node = document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE).singleNodeValue;
      return !!node && !node.disabled;
    },
    {
      args: [xpath],
    },
  );
  await app.cmd("POST", `/element/${await findXPath(app, xpath)}/click`, {});
}

/** Clicks the enabled button with this text (inside `scope`, an XPath prefix). */
export async function clickButton(app, text, scope = "") {
  const xpath = `${byText("button", text, scope)}[not(@disabled)]`;
  await clickXPath(app, xpath);
}

/** In the select box whose trigger is at `trigger` (an XPath), chooses the option `label`, and waits until the box shows it. */
export async function chooseOption(app, trigger, label) {
  await clickXPath(app, trigger);
  await clickXPath(app, `//*[@role='option'][normalize-space()=${JSON.stringify(label)}]`);
  await app.waitFor(
    (x, l) =>
      document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE).singleNodeValue?.textContent === l,
    { args: [trigger, label] },
  );
}

/** Turns the switch labelled `label` on or off with a click, unless it already is, and waits until it shows so. */
export async function setSwitch(app, label, on) {
  const css = `[role=switch][aria-label=${JSON.stringify(label)}]`;
  await app.waitFor((c) => !!document.querySelector(c), { args: [css] });
  if ((await app.run((c) => document.querySelector(c).getAttribute("aria-checked"), css)) !== String(on))
    await app.click(css);
  await app.waitFor((c, v) => document.querySelector(c)?.getAttribute("aria-checked") === v, {
    args: [css, String(on)],
  });
}

/** Replaces an input's text by typing. */
export async function fill(app, css, text) {
  const id = await app.find(css);
  await app.cmd("POST", `/element/${id}/clear`, {});
  if (text !== "") await app.cmd("POST", `/element/${id}/value`, { text, value: [...text] });
}

/** The page's visible text. */
export const pageText = (app) => app.run(() => document.body.innerText);
