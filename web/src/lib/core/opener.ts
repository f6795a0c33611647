import { invoke } from "./invoke";

/** Opens an http, https, mailto or tel address in the system's handler. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}
