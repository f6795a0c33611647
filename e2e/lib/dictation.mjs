// Dictation set up as a user does: a speech-to-text provider at a loopback
// server added on the providers page and chosen on the setup page, and
// voice-to-text switched on, held to talk, on its own page.
import { goTo, onDashboard } from "./dashboard.mjs";
import { setSwitch } from "./page.mjs";
import { addProviders, loopbackProvider } from "./providers.mjs";

/** On the voice-to-text page: dictation on, held to talk, pasting as `pasteMode` ("clipboard" or "auto-paste") says. */
export const setVoiceToText = (app, { pasteMode }) =>
  onDashboard(app, async () => {
    await goTo(app, "/voice-to-text");
    await setSwitch(app, "Toggle voice-to-text", true);
    await setSwitch(app, "Toggle recording mode", false);
    await setSwitch(app, "Toggle paste mode", pasteMode === "auto-paste");
  });

/**
 * Sets dictation up against the speech service on `port` (with the provider's
 * `values`, a key and model by default) and loads the bar, ready for the
 * shortcut. Answers what `addProviders` answers.
 */
export async function setUpDictation(app, port, { values, pasteMode = "clipboard" } = {}) {
  const providers = await addProviders(app, [loopbackProvider("stt", "Loopback STT", port, values)]);
  await setVoiceToText(app, { pasteMode });
  await app.cmd("POST", "/url", { url: "ombrix://localhost/" });
  await app.waitFor(() => !!document.querySelector('[aria-label="Start voice-to-text"]'), { timeout: 20000 });
  return providers;
}
