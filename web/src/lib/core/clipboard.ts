import { invoke } from "./invoke";

export function writeText(text: string): Promise<void> {
  return invoke<void>("plugin:clipboard|write_text", { text });
}
