// The fake core as a window of the app finds it when it starts: the window
// settings it sends and the autostart switch are answered; every other
// command rejects as an unknown one until the test handles it.
import { installFakeCore, type FakeCore } from "@/lib/core/fake";

const WINDOW_START_COMMANDS = [
  "set_app_icon_visibility",
  "set_always_on_top",
  "set_content_protected",
  "plugin:autostart|enable",
];

/** Installs the fake core for a window labelled `label`, answering `also` as well with null. */
export function installAppCore(label: string, also: readonly string[] = []): FakeCore {
  const fake = installFakeCore(label);
  for (const cmd of [...WINDOW_START_COMMANDS, ...also]) fake.handle(cmd, () => null);
  return fake;
}
