import { app } from "@/lib/core";

/** The program's version text, or "Unknown" when the core does not answer. */
export async function getAppVersion(): Promise<string> {
  try {
    return await app.getAppVersion();
  } catch (err) {
    console.error("Failed to get app version:", err);
    return "Unknown";
  }
}
