// What a person reads of a provider's failed reply: the provider's own message,
// found in the common shapes of JSON error bodies, or a short plain text;
// never the raw JSON (that goes to the log only).

const MESSAGE_KEYS = ["error", "message", "detail", "msg", "error_description", "errors", "title", "description"];
const MAX_DEPTH = 6;
const MAX_ITEMS = 3;
const MAX_LENGTH = 300;

function oneLine(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  return flat.length > MAX_LENGTH ? `${flat.slice(0, MAX_LENGTH)}…` : flat;
}

/** The first message found in a parsed error body, or null. */
function messageIn(value: unknown, depth = 0): string | null {
  if (depth > MAX_DEPTH) return null;
  if (typeof value === "string") return value.trim() === "" ? null : value;
  if (Array.isArray(value)) {
    const found = value
      .slice(0, MAX_ITEMS)
      .map((item) => messageIn(item, depth + 1))
      .filter((m): m is string => m !== null);
    return found.length > 0 ? [...new Set(found)].join("; ") : null;
  }
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  for (const key of MESSAGE_KEYS) {
    const found = messageIn(record[key], depth + 1);
    if (found !== null) return found;
  }
  return null;
}

/** Plain text of an HTML page, shortened. */
export function htmlText(html: string): string {
  return oneLine(
    html
      .replace(/<(script|style)[\s\S]*?<\/\1>/gi, " ")
      .replace(/<[^>]*>/g, " ")
      .replace(/&nbsp;/g, " "),
  );
}

/**
 * The message a provider put in an error body: `error.message`, `error` as a
 * text, `message`, `detail` (also a list of `{msg}`), arrays of these, …; a
 * short plain text as it is; the text of an HTML page. "" when the body holds
 * none (JSON without a message, or nothing).
 */
export function providerMessage(body: string): string {
  const text = body.trim();
  if (text === "") return "";
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    if (/^<(!doctype|html|head|body)\b/i.test(text)) return htmlText(text);
    return oneLine(text);
  }
  const found = messageIn(parsed);
  return found === null ? "" : oneLine(found);
}

/** "401 Unauthorized: Incorrect API key provided" — the status, then the provider's message when it gave one. */
export function statusWithMessage(status: number, statusText: string, body: string): string {
  const head = `${status}${statusText ? ` ${statusText}` : ""}`;
  const message = providerMessage(body);
  return message ? `${head} - ${message}` : head;
}
