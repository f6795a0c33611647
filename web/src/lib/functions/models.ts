// Model lists and connection tests for the providers page. Every request goes
// through the core's fetch bridge, with a limit on the wait for the reply.
import { bridgeFetch } from "@/lib/core";
import { providerMessage } from "./error-body";
import { assertNoLineBreaks, withHeader } from "./headers";
import {
  deriveModelsUrl,
  detectProviderFormat,
  parseCurlWithVariables,
  upperCaseVariables,
  type DetectedApiFormat,
} from "./provider-format";
import { redactValues } from "./redact";

export const MODEL_LIST_TIMEOUT_MS = 10_000;
export const CONNECTION_TEST_TIMEOUT_MS = 15_000;
export const DEFAULT_ANTHROPIC_TEST_MODEL = "claude-3-haiku-20240307";

export interface ModelEntry {
  id: string;
  /** Tokens; absent when the provider does not tell. */
  contextLength?: number;
}

export interface ConnectionTestResult {
  success: boolean;
  /** Whole milliseconds from the start to the reply or failure; absent when nothing was sent. */
  latencyMs?: number;
  error?: string;
}

/**
 * Sends through the bridge; rejects when no reply (status and headers) has
 * come within `timeoutMs`. Reading the body afterwards has no limit.
 */
async function fetchWithReplyLimit(
  url: string,
  init: { method: string; headers: Record<string, string>; body?: string },
  timeoutMs: number,
): Promise<Response> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error(`No reply within ${timeoutMs / 1000} seconds`));
    }, timeoutMs);
  });
  try {
    return await Promise.race([
      bridgeFetch(url, { ...init, signal: controller.signal, connectTimeout: timeoutMs }),
      limit,
    ]);
  } finally {
    clearTimeout(timer);
  }
}

function contextLengthOf(entry: Record<string, unknown>): number | undefined {
  const meta = entry.meta as Record<string, unknown> | null | undefined;
  const candidates = [
    entry.context_length,
    entry.context_window,
    entry.max_input_tokens,
    typeof meta === "object" && meta !== null ? meta.context_length : undefined,
  ];
  for (const c of candidates) {
    if (c !== undefined && c !== null && c !== 0 && typeof c === "number") return c;
  }
  return undefined;
}

/** The provider's models, sorted by id; empty on any problem. Never rejects. */
export async function fetchAvailableModels(
  template: string,
  values: Record<string, string> | null | undefined,
): Promise<ModelEntry[]> {
  try {
    if (detectProviderFormat(template) !== "openai") return [];
    if (!upperCaseVariables(values).API_KEY?.trim()) return [];
    const summary = parseCurlWithVariables(template, values);
    if (!summary) return [];
    const modelsUrl = deriveModelsUrl(summary.url);
    if (!modelsUrl) return [];
    assertNoLineBreaks(summary.headers);

    const response = await fetchWithReplyLimit(
      modelsUrl,
      { method: "GET", headers: summary.headers },
      MODEL_LIST_TIMEOUT_MS,
    );
    if (response.status < 200 || response.status > 299) return [];
    const json = (await response.json()) as { data?: unknown } | null;
    const data = json?.data;
    if (!Array.isArray(data)) return [];
    const models: ModelEntry[] = [];
    for (const entry of data) {
      if (typeof entry !== "object" || entry === null) continue;
      const { id } = entry as { id?: unknown };
      if (typeof id !== "string" || id === "") continue;
      const contextLength = contextLengthOf(entry as Record<string, unknown>);
      models.push(contextLength === undefined ? { id } : { id, contextLength });
    }
    return models.sort((a, b) => a.id.localeCompare(b.id));
  } catch {
    return [];
  }
}

function failureText(err: unknown): string {
  return err instanceof Error && err.message ? err.message : "Connection failed";
}

/** Checks that the entered key works. Never rejects. */
export async function testProviderConnection(
  template: string,
  values: Record<string, string> | null | undefined,
  format?: DetectedApiFormat | null,
): Promise<ConnectionTestResult> {
  const apiFormat = format || detectProviderFormat(template);
  const filled = upperCaseVariables(values);
  if (!filled.API_KEY?.trim()) return { success: false, error: "API key not configured" };
  const redact = (text: string) => redactValues(text, values);

  const summary = parseCurlWithVariables(template, values);
  if (!summary) return { success: false, error: "Failed to parse provider configuration" };

  let url: string;
  let init: { method: string; headers: Record<string, string>; body?: string };
  if (apiFormat === "anthropic") {
    url = summary.url;
    init = {
      method: "POST",
      headers: withHeader(summary.headers, "Content-Type", "application/json"),
      body: JSON.stringify({
        model: filled.MODEL?.trim() ? filled.MODEL : DEFAULT_ANTHROPIC_TEST_MODEL,
        max_tokens: 1,
        messages: [{ role: "user", content: "hi" }],
      }),
    };
  } else {
    url = deriveModelsUrl(summary.url);
    if (!url) return { success: false, error: "Could not determine models endpoint" };
    init = { method: "GET", headers: summary.headers };
  }

  try {
    assertNoLineBreaks(init.headers);
  } catch (err) {
    return { success: false, error: failureText(err) };
  }

  const started = Date.now();
  try {
    const response = await fetchWithReplyLimit(url, init, CONNECTION_TEST_TIMEOUT_MS);
    const latencyMs = Math.round(Date.now() - started);
    const { status } = response;
    // A refused key (401, 403) is a failure for every format; Anthropic's other
    // 4xx answers (such as an unknown model) show that the key was accepted.
    const ok =
      (status >= 200 && status <= 299) ||
      (apiFormat === "anthropic" && status >= 400 && status <= 499 && status !== 401 && status !== 403);
    if (ok) return { success: true, latencyMs };
    let body = "";
    try {
      body = await response.text();
    } catch {
      body = "";
    }
    body = redact(body);
    if (body) console.warn(`The connection test's provider answered ${status}:`, body);
    const message = providerMessage(body);
    const error = `${status} ${response.statusText}${message ? ` — ${message.slice(0, 80)}` : ""}`;
    return { success: false, latencyMs, error };
  } catch (err) {
    return { success: false, latencyMs: Math.round(Date.now() - started), error: redact(failureText(err)) };
  }
}
