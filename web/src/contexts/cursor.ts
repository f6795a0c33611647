import type { Platform } from "@/lib/database";
import type { CursorType } from "@/lib/storage";

/**
 * Sets the root style variable "--cursor-type" for a pointer kind. The
 * dashboard and every Linux window keep the system pointer; elsewhere
 * "invisible" hides it (the overlay then draws its own).
 */
export function applyCursorType(type: CursorType | "", label: string, platform: Platform): void {
  const style = document.documentElement.style;
  let value: string = type === "" || type === "invisible" ? "none" : type;
  if (label === "dashboard" || platform === "linux") value = "default";
  try {
    style.setProperty("--cursor-type", value);
  } catch {
    style.setProperty("--cursor-type", "default");
  }
}
