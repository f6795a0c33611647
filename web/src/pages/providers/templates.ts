// Request templates of the providers the user adds, built from a base address.
import type { ApiFormat } from "@/config/providers";

/** Characters that would let an address break out of its place in a template. */
const UNSAFE_URL_CHARS = /[\s"'`\\]/;

export type BaseUrlCheck = { ok: true; url: string } | { ok: false; error: string };

/**
 * The address to place in a template: trimmed, without trailing "/", an
 * absolute http or https URL free of blanks, quotes and backslashes.
 */
export function checkBaseUrl(typed: string): BaseUrlCheck {
  const trimmed = typed.trim();
  if (trimmed === "") return { ok: false, error: "Enter the provider's base URL" };
  if (UNSAFE_URL_CHARS.test(trimmed)) {
    return { ok: false, error: "The URL must not contain blanks, quotes or backslashes" };
  }
  // Braces would become placeholders that the request engine fills with the
  // user's values, the key included.
  if (/[{}]/.test(trimmed)) return { ok: false, error: "The URL must not contain braces" };
  // The endpoint's path is appended to the address: a query or fragment would swallow it.
  if (/[?#]/.test(trimmed)) return { ok: false, error: "The URL must not contain a query (?) or fragment (#)" };
  let parsed: URL;
  try {
    parsed = new URL(trimmed);
  } catch {
    return { ok: false, error: "Enter a full URL such as https://api.example.com/v1" };
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") {
    return { ok: false, error: "The URL must start with http:// or https://" };
  }
  if (!parsed.hostname) return { ok: false, error: "The URL has no host name" };
  return { ok: true, url: trimmed.replace(/\/+$/, "") };
}

const CONT = " \\";
const header = (text: string) => `  -H "${text}"${CONT}`;

/** An AI template for a checked base address (see `checkBaseUrl`). */
export function buildAiCurl(format: ApiFormat, baseUrl: string): string {
  const base = baseUrl.replace(/\/+$/, "");
  if (format === "anthropic") {
    // A base that already names the API version keeps it once.
    const endpoint = /\/v1$/.test(base) ? `${base}/messages` : `${base}/v1/messages`;
    return [
      `curl ${endpoint}${CONT}`,
      header("x-api-key: {{API_KEY}}"),
      header("anthropic-version: 2023-06-01"),
      header("content-type: application/json"),
      `  -d '{`,
      `    "model": "{{MODEL}}",`,
      `    "system": "{{SYSTEM_PROMPT}}",`,
      `    "messages": [{"role": "user", "content": [{"type": "text", "text": "{{TEXT}}"}, {"type": "image", "source": {"type": "base64", "media_type": "image/png", "data": "{{IMAGE}}"}}]}],`,
      `    "max_tokens": 1024`,
      `  }'`,
    ].join("\n");
  }
  return [
    `curl ${base}/chat/completions${CONT}`,
    header("Content-Type: application/json"),
    header("Authorization: Bearer {{API_KEY}}"),
    `  -d '{`,
    `    "model": "{{MODEL}}",`,
    `    "messages": [{"role": "system", "content": "{{SYSTEM_PROMPT}}"}, {"role": "user", "content": [{"type": "text", "text": "{{TEXT}}"}, {"type": "image_url", "image_url": {"url": "data:image/png;base64,{{IMAGE}}"}}]}]`,
    `  }'`,
  ].join("\n");
}

/** A speech-to-text template for a checked endpoint address. */
export function buildSttCurl(endpoint: string): string {
  const url = endpoint.replace(/\/+$/, "");
  return [
    `curl -X POST "${url}"${CONT}`,
    header("Authorization: Bearer {{API_KEY}}"),
    `  -F "file={{AUDIO}}"${CONT}`,
    `  -F "model={{MODEL}}"`,
  ].join("\n");
}
