// Addresses in model output: only these schemes become links; everything
// else (javascript:, data:, file:, relative paths) is dropped.
const ALLOWED = ["http:", "https:", "mailto:", "tel:"];

/** The address when it may be opened, else "". */
export function safeUrl(url: string): string {
  const trimmed = url.trim();
  try {
    const parsed = new URL(trimmed);
    return ALLOWED.includes(parsed.protocol) ? trimmed : "";
  } catch {
    return "";
  }
}
