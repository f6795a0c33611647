import { invoke } from "@/lib/core";

/** The program's version text, or "Unknown" when the core does not answer. */
export async function getAppVersion(): Promise<string> {
  try {
    return await invoke<string>("get_app_version");
  } catch (err) {
    console.error("Failed to get app version:", err);
    return "Unknown";
  }
}
