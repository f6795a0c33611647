// Entering providers' values (keys, models) on the dashboard's providers page,
// as a user does: the app stores them in the credential store itself.
import { execFileSync } from "node:child_process";
import { goTo, openDashboard, shownDashboard } from "./dashboard.mjs";
import { clickButton, clickXPath, fill } from "./page.mjs";

const TABS = { ai: "AI Providers", stt: "STT Providers" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Hides the dashboard as its shortcut does, and waits until it is no longer shown. */
async function hideDashboard(app) {
  for (let attempt = 0; attempt < 3 && shownDashboard(); attempt++) {
    await app.invoke("toggle_dashboard");
    for (let i = 0; i < 50 && shownDashboard(); i++) await sleep(100);
  }
  if (shownDashboard()) throw new Error("the dashboard stays shown");
}

/** True once the card's header reads "Configured". */
const configured = (card) => {
  const text = document.querySelector(`${card} [role=button]`)?.textContent ?? "";
  return text.includes("Configured") && !text.includes("Not Configured");
};

/**
 * Types `values` ({ API_KEY, MODEL, ... }) into the card of each provider
 * ({ kind: "ai" | "stt", id, values }) and stores them as the page does (an AI
 * card with Save, a speech card as typed), waits until each card reads
 * "Configured", then hides the dashboard and returns to the window the session
 * was on. The providers must already be in the app's lists. Answers a function
 * that removes the stored items from the credential store.
 */
export async function enterProviderValues(app, providers) {
  const { mainHandle } = await openDashboard(app);
  await goTo(app, "/providers");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Providers");
  const items = [];
  for (const { kind, id, values } of providers) {
    await clickXPath(app, `//*[@role='tab'][normalize-space()=${JSON.stringify(TABS[kind])}]`);
    const card = `[data-provider="${id}"]`;
    await app.waitFor((c) => !!document.querySelector(c), { args: [card] });
    await app.click(`${card} [role=button]`);
    for (const [name, value] of Object.entries(values)) {
      const input = `${card} [id="${id}-${name}"]`;
      await app.waitFor((s) => !!document.querySelector(s), { args: [input] });
      await fill(app, input, value);
    }
    if (kind === "ai") await clickButton(app, "Save", `//*[@data-provider='${id}']`);
    // Closed, the card shows what is stored.
    await app.click(`${card} [role=button]`);
    await app.waitFor(configured, { args: [card] });
    items.push(`ombrix.provider.${kind}.${id}`);
  }
  await app.switchTo(mainHandle);
  await hideDashboard(app);
  return () => {
    for (const name of items)
      try {
        execFileSync("secret-tool", ["clear", "name", name]);
      } catch {}
  };
}
