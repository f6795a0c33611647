// Reading an AI provider's template for the providers page: its API format,
// the filled request summary and the address of its model list.
import { parseCurl } from "@/lib/curl";
import { deepVariableReplacer } from "./template";

export type DetectedApiFormat = "openai" | "anthropic" | "unknown";

export interface RequestSummary {
  /** The template's URL without its query, placeholders filled. */
  url: string;
  /** Upper case; "POST" when the template names none. */
  method: string;
  /** Placeholders filled. */
  headers: Record<string, string>;
}

export function detectProviderFormat(template: string | null | undefined): DetectedApiFormat {
  if (!template) return "unknown";
  if (template.includes("x-api-key") || template.includes("anthropic-version")) return "anthropic";
  if (template.includes("Authorization: Bearer")) return "openai";
  return "unknown";
}

/** A short label for a context length: "1.0M", "128K", "8K". */
export function formatContextLength(tokens: number): string {
  if (tokens >= 1_000_000) return `${(tokens / 1_000_000).toFixed(1)}M`;
  return `${Math.round(tokens / 1000)}K`;
}

/** Variable values with names in upper case. */
export function upperCaseVariables(values: Record<string, string> | null | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(values ?? {})) {
    if (typeof value === "string") out[name.toUpperCase()] = value;
  }
  return out;
}

/** The template's request with its placeholders filled, or null when it does not parse. */
export function parseCurlWithVariables(
  template: string,
  values: Record<string, string> | null | undefined,
): RequestSummary | null {
  let parsed;
  try {
    parsed = parseCurl(template);
  } catch {
    return null;
  }
  const filled = upperCaseVariables(values);
  return {
    url: deepVariableReplacer(parsed.url, filled),
    method: parsed.methodGiven ? parsed.method.toUpperCase() : "POST",
    headers: deepVariableReplacer(parsed.header, filled),
  };
}

/** The request a chat address ends in, which the model list replaces. */
const CHAT_OPERATION = /\/(chat\/completions|completions|messages|chat)\/?$/;

/**
 * The model-list address beside a chat address, or "" when the URL cannot be
 * read: the provider's own base with "/models" in place of the chat request
 * (".../openai/v1/chat/completions" → ".../openai/v1/models"). An address that
 * names no chat request gives its leading version's "/models" or "/models".
 */
export function deriveModelsUrl(chatUrl: string): string {
  let url: URL;
  try {
    url = new URL(chatUrl);
  } catch {
    return "";
  }
  const path = url.pathname;
  let modelsPath = "/models";
  const chat = CHAT_OPERATION.exec(path);
  const version = /^\/v\d+\//.exec(path);
  if (chat) modelsPath = `${path.slice(0, chat.index)}/models`;
  else if (version) modelsPath = `${version[0]}models`;
  return `${url.protocol}//${url.host}${modelsPath}`;
}
