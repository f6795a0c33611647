// Driving dashboard pages as a user does: WebDriver clicks and typing on
// elements found by their visible text.

/** XPath of the elements `tag` under `scope` whose whole visible text is `text`. */
export const byText = (tag, text, scope = "") => `${scope}//${tag}[normalize-space()=${JSON.stringify(text)}]`;

async function findXPath(app, xpath) {
  const el = await app.cmd("POST", "/element", { using: "xpath", value: xpath });
  return Object.values(el)[0];
}

/** Clicks the first element matching an XPath once it exists. */
export async function clickXPath(app, xpath) {
  await app.waitFor((x) => !!document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE).singleNodeValue, {
    args: [xpath],
  });
  await app.cmd("POST", `/element/${await findXPath(app, xpath)}/click`, {});
}

/** Clicks the enabled button with this text (inside `scope`, an XPath prefix). */
export async function clickButton(app, text, scope = "") {
  const xpath = `${byText("button", text, scope)}[not(@disabled)]`;
  await clickXPath(app, xpath);
}

/** Replaces an input's text by typing. */
export async function fill(app, css, text) {
  const id = await app.find(css);
  await app.cmd("POST", `/element/${id}/clear`, {});
  if (text !== "") await app.cmd("POST", `/element/${id}/value`, { text, value: [...text] });
}

/** The page's visible text. */
export const pageText = (app) => app.run(() => document.body.innerText);
