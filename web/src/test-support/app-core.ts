// The fake core as a window of the app finds it when it starts: the window
// settings it sends and the autostart switch are answered, and for the overlay
// bar ("main") also its height and its shortcuts; every other command rejects
// as an unknown one until the test handles it. Render the page with
// renderWithApp (render-app.tsx).
import { installFakeCore, type FakeCore } from "@/lib/core/fake";

const WINDOW_START_COMMANDS = [
  "set_app_icon_visibility",
  "set_always_on_top",
  "set_content_protected",
  "plugin:autostart|enable",
];

/** What the overlay bar sends at its start besides: its height and the global shortcuts. */
const OVERLAY_START_COMMANDS = ["set_window_height", "update_shortcuts"];

/** Installs the fake core for a window labelled `label`, answering `also` as well with null. */
export function installAppCore(label: string, also: readonly string[] = []): FakeCore {
  const fake = installFakeCore(label);
  const start = label === "main" ? [...WINDOW_START_COMMANDS, ...OVERLAY_START_COMMANDS] : WINDOW_START_COMMANDS;
  for (const cmd of [...start, ...also]) fake.handle(cmd, () => null);
  return fake;
}
