// Setting up providers on the dashboard as a user does: each one added with
// the providers page's "Add Provider" dialog, its key and model typed into its
// card (the app stores them in the credential store itself), and the ones to
// use chosen on the setup page. Nothing is written into the app's storage
// behind its back.
import { execFileSync } from "node:child_process";
import { goTo, onDashboard } from "./dashboard.mjs";
import { chooseOption, clickButton, clickXPath, fill } from "./page.mjs";

const TABS = { ai: "AI Providers", stt: "STT Providers" };
const KINDS = { ai: "AI", stt: "STT" };
const DIALOG = "//*[@role='dialog']";

/** The loopback address a provider of this kind is added with: an AI provider's base, a speech provider's endpoint. */
export const loopbackUrl = (kind, port) =>
  kind === "ai" ? `http://127.0.0.1:${port}/v1` : `http://127.0.0.1:${port}/v1/audio/transcriptions`;

/** A provider at a loopback server, with a key and model of its kind. */
export const loopbackProvider = (
  kind,
  name,
  port,
  values = { API_KEY: "sk-e2e", MODEL: kind === "ai" ? "m1" : "whisper-1" },
) => ({
  kind,
  name,
  url: loopbackUrl(kind, port),
  values,
});

/** Through the test build's seam, how long a provider may stay silent (the product waits 60 s); null restores it. */
export const setProviderSilence = (app, ms) =>
  app.run(
    (key, v) => (v === null ? localStorage.removeItem(key) : localStorage.setItem(key, String(v))),
    "ombrix-e2e-provider-silence-ms",
    ms,
  );

/** True once the card's header reads "Configured". */
const configured = (card) => {
  const text = document.querySelector(`${card} [role=button]`)?.textContent ?? "";
  return text.includes("Configured") && !text.includes("Not Configured");
};

const cardIds = (app) =>
  app.run(() => [...document.querySelectorAll("[data-provider]")].map((c) => c.dataset.provider));

/** Adds one provider with the dialog, on its kind's tab; answers the id the app gave it. */
async function addWithDialog(app, { kind, name, url }) {
  await clickXPath(app, `//*[@role='tab'][normalize-space()=${JSON.stringify(TABS[kind])}]`);
  const before = await cardIds(app);
  await clickButton(app, "Add Provider");
  await app.waitFor(() => !!document.querySelector("#custom-provider-url"));
  await fill(app, "#custom-provider-name", name);
  await clickXPath(app, `${DIALOG}//*[@role='radio'][normalize-space()=${JSON.stringify(KINDS[kind])}]`);
  await app.waitFor((k) => document.querySelector("[role=dialog] [role=radio][aria-checked=true]")?.textContent === k, {
    args: [KINDS[kind]],
  });
  await fill(app, "#custom-provider-url", url);
  await clickButton(app, "Add Provider", DIALOG);
  await app.waitFor(() => !document.querySelector("[role=dialog]"));
  return app.waitFor(
    (known) =>
      [...document.querySelectorAll("[data-provider]")]
        .map((c) => c.dataset.provider)
        .find((id) => !known.includes(id)),
    { args: [before] },
  );
}

/** Types `values` into the provider's card and stores them as the page does (an AI card with Save, a speech card as typed). */
async function enterValues(app, { kind, id, values }) {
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
}

/** The select box that follows a section's title on the setup page. */
const sectionSelect = (title) =>
  `(//*[normalize-space()=${JSON.stringify(title)}]/following::*[@data-slot='select-trigger'])[1]`;

/** On the shown dashboard's setup page, chooses `ai` (by its name) and `stt` (by its id: the page lists speech providers by id). */
async function chooseOnSetup(app, { ai, stt }) {
  await goTo(app, "/dashboard");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Setup");
  if (stt) await chooseOption(app, sectionSelect("Speech-to-Text"), stt);
  if (ai) await chooseOption(app, sectionSelect("Language Model"), ai);
}

/**
 * Chooses the providers to use on the setup page: `ai` by the name the user
 * gave it, `stt` by its id. The page chooses local Whisper for speech when
 * none is chosen yet.
 */
export const chooseProviders = (app, choice) => onDashboard(app, () => chooseOnSetup(app, choice));

/**
 * Adds `providers` ([{ kind: "ai" | "stt", name, url, values: { API_KEY, MODEL } }])
 * on the providers page, then chooses the first AI and the first speech one on
 * the setup page (unless `choose` is false). Answers { ids ({ name: id }),
 * remove (clears their stored values from the credential store) }.
 */
export async function addProviders(app, providers, { choose = true } = {}) {
  const ids = await onDashboard(app, async () => {
    await goTo(app, "/providers");
    await app.waitFor(() => document.querySelector("h2")?.textContent === "Providers");
    const found = {};
    for (const p of providers) {
      found[p.name] = await addWithDialog(app, p);
      await enterValues(app, { ...p, id: found[p.name] });
    }
    if (choose) {
      const ai = providers.find((p) => p.kind === "ai");
      const stt = providers.find((p) => p.kind === "stt");
      await chooseOnSetup(app, { ai: ai?.name, stt: stt && found[stt.name] });
    }
    return found;
  });
  const remove = () => {
    for (const p of providers)
      try {
        execFileSync("secret-tool", ["clear", "name", `ombrix.provider.${p.kind}.${ids[p.name]}`]);
      } catch {}
  };
  return { ids, remove };
}

/**
 * Adds an AI provider at the loopback server on `port`, chooses it, and loads
 * the bar with its question field ready. Answers what `addProviders` answers.
 */
export async function barWithLoopbackProvider(app, port) {
  const providers = await addProviders(app, [loopbackProvider("ai", "Loopback", port)]);
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await app.waitFor(() => !!document.querySelector("input[aria-label=Question]"));
  return providers;
}
