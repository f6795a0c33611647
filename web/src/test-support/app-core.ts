// The fake core as a window of the app finds it when it starts: the window
// settings it sends and the autostart switch are answered, and for the overlay
// bar ("main") also its height and its shortcuts; every other command rejects
// as an unknown one until the test handles it. Render the page with
// renderWithApp (render-app.tsx).
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { installFakeKeyring } from "@/lib/core/fake-keyring";

const WINDOW_START_COMMANDS = [
  "set_app_icon_visibility",
  "set_always_on_top",
  "set_content_protected",
  "plugin:autostart|enable",
];

/** What the overlay bar sends at its start besides: its height and the global shortcuts. */
const OVERLAY_START_COMMANDS = ["set_window_height", "update_shortcuts"];

/** Makes `fake` answer with null what the window labelled `label` sends at its start, and `also`. */
export function answerWindowStart(fake: FakeCore, label: string, also: readonly string[] = []): void {
  const start = label === "main" ? [...WINDOW_START_COMMANDS, ...OVERLAY_START_COMMANDS] : WINDOW_START_COMMANDS;
  for (const cmd of [...start, ...also]) fake.handle(cmd, () => null);
}

/** Installs the fake core for a window labelled `label`, answering `also` as well with null. */
export function installAppCore(label: string, also: readonly string[] = []): FakeCore {
  const fake = installFakeCore(label);
  answerWindowStart(fake, label, also);
  return fake;
}

/** The arguments of each `cmd` the page has sent so far, oldest first. */
export function sent(fake: FakeCore, cmd: string): Record<string, unknown>[] {
  return fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
}

/** The app's first start is behind it: the first system prompt was seeded and autostart set up. */
export function pastFirstStart(): void {
  localStorage.setItem("initial_prompt_seeded", "true");
  localStorage.setItem("autostart_initialized", "true");
}

/** A provider by its id, with the values its providers-page card stores. */
type ProviderValues = Record<string, Record<string, string>>;

/**
 * Chooses the AI provider of `ai` (and the speech provider of `stt`), their
 * values in the keyring as each providers-page card stores them: the AI
 * provider's and the speech provider's apart.
 */
export function chooseProviders(
  fake: FakeCore,
  { ai, stt = {} }: { ai: ProviderValues; stt?: ProviderValues },
): Map<string, string> {
  const items: Record<string, string> = {};
  for (const [kind, providers] of [
    ["ai", ai],
    ["stt", stt],
  ] as const) {
    for (const [id, values] of Object.entries(providers)) {
      localStorage.setItem(`curl_selected_${kind}_provider`, JSON.stringify({ provider: id, variables: {} }));
      items[`ombrix.provider.${kind}.${id}`] = JSON.stringify(values);
    }
  }
  return installFakeKeyring(fake, items);
}
