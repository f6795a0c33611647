import { afterEach, describe, expect, it, vi } from "vitest";
import { AI_PROVIDERS } from "@/config/providers";
import { fetchAvailableModels, testProviderConnection } from "./models";
import { deriveModelsUrl, detectProviderFormat, formatContextLength, parseCurlWithVariables } from "./provider-format";
import { installFakeBridge, type BridgeReply, type FakeBridge } from "./testing/fake-bridge";

const template = (id: string) => AI_PROVIDERS.find((p) => p.id === id)!.curl;
const KEY = "sk-model-list-key";

let bridge: FakeBridge | undefined;
function bridgeReplies(reply: () => BridgeReply | Promise<BridgeReply>) {
  bridge = installFakeBridge(reply);
  return bridge;
}
const never = () => new Promise<BridgeReply>(() => {});

afterEach(() => {
  bridge?.core.uninstall();
  bridge = undefined;
  vi.useRealTimers();
});

describe("template reading", () => {
  it.each([
    ["", "unknown"],
    ['-H "x-api-key: k" -H "Authorization: Bearer k"', "anthropic"],
    ['-H "anthropic-version: 1"', "anthropic"],
    ['-H "Authorization: Bearer k"', "openai"],
    ['-H "authorization: bearer k"', "unknown"],
  ])("detectProviderFormat(%j) is %s", (text, format) => {
    expect(detectProviderFormat(text)).toBe(format);
  });

  it.each([
    [1_048_576, "1.0M"],
    [1_000_000, "1.0M"],
    [999_999, "1000K"],
    [128_000, "128K"],
    [8_192, "8K"],
    [1_500, "2K"],
    [400, "0K"],
  ])("formatContextLength(%d) is %s", (tokens, label) => {
    expect(formatContextLength(tokens)).toBe(label);
  });

  it.each([
    ["https://api.x.ai/v1/chat/completions", "https://api.x.ai/v1/models"],
    ["https://h.example:8443/openai/chat/completions", "https://h.example:8443/openai/models"],
    ["https://openrouter.ai/api/v1/chat/completions", "https://openrouter.ai/api/v1/models"],
    ["http://localhost:11434/chat/completions", "http://localhost:11434/models"],
    ["https://g.example/v1beta/openai/chat/completions", "https://g.example/v1beta/openai/models"],
    ["https://h.example/v12/messages", "https://h.example/v12/models"],
    ["https://h.example/base/v1/chat/completions/", "https://h.example/base/v1/models"],
    ["https://h.example/v1/generate", "https://h.example/v1/models"],
    ["https://h.example/generate?x=1", "https://h.example/models"],
    ["not a url", ""],
  ])("deriveModelsUrl(%s)", (chat, models) => {
    expect(deriveModelsUrl(chat)).toBe(models);
  });

  // Each built-in provider's model list, where the service publishes it.
  it.each([
    ["openai", "https://api.openai.com/v1/models"],
    ["claude", "https://api.anthropic.com/v1/models"],
    ["grok", "https://api.x.ai/v1/models"],
    ["gemini", "https://generativelanguage.googleapis.com/v1beta/openai/models"],
    ["mistral", "https://api.mistral.ai/v1/models"],
    ["cohere", "https://api.cohere.com/v2/models"],
    ["groq", "https://api.groq.com/openai/v1/models"],
    ["perplexity", "https://api.perplexity.ai/models"],
    ["openrouter", "https://openrouter.ai/api/v1/models"],
    ["ollama", "http://localhost:11434/v1/models"],
    ["deepseek", "https://api.deepseek.com/v1/models"],
  ])("the %s model list is at %s", (id, models) => {
    expect(deriveModelsUrl(parseCurlWithVariables(template(id), {})!.url)).toBe(models);
  });

  it("every built-in provider has its model list checked above", () => {
    expect(AI_PROVIDERS.map((p) => p.id).sort()).toEqual(
      [
        "openai",
        "claude",
        "grok",
        "gemini",
        "mistral",
        "cohere",
        "groq",
        "perplexity",
        "openrouter",
        "ollama",
        "deepseek",
      ].sort(),
    );
  });

  it("summarises a template with its variables filled", () => {
    expect(parseCurlWithVariables(template("cohere"), { api_key: KEY })).toEqual({
      url: "https://api.cohere.com/v2/chat",
      method: "POST",
      headers: { Authorization: `Bearer ${KEY}`, "Content-Type": "application/json" },
    });
    expect(parseCurlWithVariables("curl https://h -X get", {})?.method).toBe("GET");
    expect(parseCurlWithVariables("curl https://h", {})?.method).toBe("POST");
    expect(parseCurlWithVariables("curl", {})).toBeNull();
  });
});

describe("fetchAvailableModels", () => {
  it("lists models with ids, sorted, with their context lengths", async () => {
    const b = bridgeReplies(() => ({
      status: 200,
      chunks: [
        JSON.stringify({
          data: [
            { id: "zeta", context_length: 0, context_window: 8192 },
            { id: "alpha", meta: { context_length: 1_000_000 } },
            { id: "", context_length: 5 },
            { id: 7 },
            { name: "no id" },
            { id: "mid", max_input_tokens: 128_000 },
            { id: "beta" },
          ],
        }),
      ],
    }));
    const models = await fetchAvailableModels(template("openai"), { API_KEY: KEY });
    expect(models).toEqual([
      { id: "alpha", contextLength: 1_000_000 },
      { id: "beta" },
      { id: "mid", contextLength: 128_000 },
      { id: "zeta", contextLength: 8192 },
    ]);
    expect(b.requests).toEqual([
      {
        method: "GET",
        url: "https://api.openai.com/v1/models",
        headers: { "content-type": "application/json", authorization: `Bearer ${KEY}` },
        connectTimeout: 10_000,
        body: null,
      },
    ]);
  });

  it.each<[string, string, Record<string, string>, BridgeReply | null]>([
    ["an Anthropic template", template("claude"), { API_KEY: KEY }, null],
    ["a blank key", template("openai"), { API_KEY: " " }, null],
    ["a template that does not parse", "curl -H 'Authorization: Bearer x'", { API_KEY: KEY }, null],
    ["a refused request", template("openai"), { API_KEY: KEY }, { status: 401, chunks: ["no"] }],
    ["a body that is not JSON", template("openai"), { API_KEY: KEY }, { status: 200, chunks: ["<html>"] }],
    ["data that is not a list", template("openai"), { API_KEY: KEY }, { status: 200, chunks: ['{"data": {}}'] }],
  ])("gives an empty list for %s", async (_name, text, values, reply) => {
    const b = bridgeReplies(() => reply ?? { status: 200, chunks: ['{"data":[{"id":"x"}]}'] });
    expect(await fetchAvailableModels(text, values)).toEqual([]);
    expect(b.requests.length).toBe(reply ? 1 : 0);
  });

  it("gives an empty list when no reply comes within 10 seconds", async () => {
    vi.useFakeTimers();
    const b = bridgeReplies(never);
    const result = fetchAvailableModels(template("openai"), { API_KEY: KEY });
    await vi.advanceTimersByTimeAsync(9_999);
    expect(b.cancelled).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toEqual([]);
    expect(b.cancelled).toEqual([1]);
  });
});

describe("testProviderConnection", () => {
  it.each<[string, string, BridgeReply, { success: boolean; error?: string }]>([
    ["an OpenAI-format key that works", "openai", { status: 200, chunks: ["{}"] }, { success: true }],
    [
      "an OpenAI-format key that is refused",
      "openai",
      { status: 401, statusText: "Unauthorized", chunks: ["x".repeat(100)] },
      { success: false, error: `401 Unauthorized — ${"x".repeat(80)}` },
    ],
    [
      "an OpenAI-format key refused with an error object",
      "openai",
      {
        status: 401,
        statusText: "Unauthorized",
        chunks: [JSON.stringify({ error: { message: `Incorrect API key provided: ${KEY}`, code: "invalid_api_key" } })],
      },
      { success: false, error: "401 Unauthorized — Incorrect API key provided: [redacted]" },
    ],
    [
      "a refused request without body",
      "groq",
      { status: 404, statusText: "Not Found" },
      { success: false, error: "404 Not Found" },
    ],
    ["an Anthropic-format key that works", "claude", { status: 200, chunks: ["{}"] }, { success: true }],
    ["an Anthropic-format 400 (key accepted)", "claude", { status: 400, statusText: "Bad Request" }, { success: true }],
    [
      "an Anthropic-format 401",
      "claude",
      { status: 401, statusText: "Unauthorized", chunks: [`{"error":"invalid x-api-key ${KEY}"}`] },
      { success: false, error: "401 Unauthorized — invalid x-api-key [redacted]" },
    ],
    [
      "an Anthropic-format 403",
      "claude",
      { status: 403, statusText: "Forbidden" },
      { success: false, error: "403 Forbidden" },
    ],
    [
      "an Anthropic-format 500",
      "claude",
      { status: 500, statusText: "Server Error" },
      { success: false, error: "500 Server Error" },
    ],
  ])("%s", async (_name, id, reply, expected) => {
    bridgeReplies(() => reply);
    const result = await testProviderConnection(template(id), { API_KEY: KEY, MODEL: "" });
    expect(result).toEqual({ ...expected, latencyMs: expect.any(Number) });
  });

  it("sends the Anthropic test message with the default model", async () => {
    const b = bridgeReplies(() => ({ status: 200 }));
    await testProviderConnection(template("claude"), { API_KEY: KEY, MODEL: " " });
    const [req] = b.requests;
    expect(req.method).toBe("POST");
    expect(req.url).toBe("https://api.anthropic.com/v1/messages");
    expect(req.headers["x-api-key"]).toBe(KEY);
    expect(req.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(req.body!)).toEqual({
      model: "claude-3-haiku-20240307",
      max_tokens: 1,
      messages: [{ role: "user", content: "hi" }],
    });
  });

  it("sends an OpenAI-format test to the model list, or the format it is told", async () => {
    const b = bridgeReplies(() => ({ status: 200 }));
    await testProviderConnection(template("deepseek"), { API_KEY: KEY });
    await testProviderConnection(template("deepseek"), { API_KEY: KEY, MODEL: "chat" }, "anthropic");
    expect(b.requests.map((r) => [r.method, r.url, r.body && JSON.parse(r.body).model])).toEqual([
      ["GET", "https://api.deepseek.com/v1/models", null],
      ["POST", "https://api.deepseek.com/v1/chat/completions", "chat"],
    ]);
  });

  it.each([
    ["a blank key", template("openai"), { API_KEY: "" }, "API key not configured"],
    ["a template that does not parse", "curl -H", { API_KEY: KEY }, "Failed to parse provider configuration"],
    [
      "no model-list address",
      "curl notaurl -H 'Authorization: Bearer {{API_KEY}}'",
      { API_KEY: KEY },
      "Could not determine models endpoint",
    ],
  ])("stops before sending on %s", async (_name, text, values, error) => {
    const b = bridgeReplies(() => ({ status: 200 }));
    expect(await testProviderConnection(text, values)).toEqual({ success: false, error });
    expect(b.requests).toEqual([]);
  });

  it("fails with the latency when no reply comes within 15 seconds", async () => {
    vi.useFakeTimers();
    const b = bridgeReplies(never);
    const result = testProviderConnection(template("openai"), { API_KEY: KEY });
    await vi.advanceTimersByTimeAsync(15_000);
    const outcome = await result;
    expect(outcome.success).toBe(false);
    expect(outcome.latencyMs).toBe(15_000);
    expect(outcome.error).toMatch(/15 seconds/);
    expect(b.requests[0].connectTimeout).toBe(15_000);
  });

  it("reports a network failure by its message, redacted", async () => {
    bridgeReplies(() => Promise.reject(`connection refused for ${KEY}`));
    const outcome = await testProviderConnection(template("openai"), { API_KEY: KEY });
    expect(outcome).toEqual({
      success: false,
      latencyMs: expect.any(Number),
      error: "connection refused for [redacted]",
    });
  });
});
