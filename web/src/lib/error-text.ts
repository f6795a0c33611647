// The text of a failure of unknown type, as the page shows or logs it.

/**
 * An Error's message or a rejection's own text. Without `fallback` anything
 * else is spelled by String; with it, an empty message or text and anything
 * else give `fallback`.
 */
export function errorText(err: unknown, fallback?: string): string {
  if (fallback === undefined) {
    if (err instanceof Error) return err.message;
    return typeof err === "string" ? err : String(err);
  }
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === "string" && err) return err;
  return fallback;
}
