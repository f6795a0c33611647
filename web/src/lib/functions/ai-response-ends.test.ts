// How an answer ends: the stream shapes of the built-in providers, a provider
// that goes silent, and the provider's own words in an error reply.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AI_PROVIDERS, type Provider } from "@/config/providers";
import { AIResponseError, type AIRequest } from "./ai-response";
import { PROVIDER_SILENCE_LIMIT_MS } from "./silence";
import { run, type Outcome } from "./testing/answer-outcome";
import { bridgeProvider, withFakeBridge } from "./testing/fake-bridge";
import { bodyOf, stubFetch, type Reply } from "@/test-support/streams";

const provider = (id: string): Provider => AI_PROVIDERS.find((p) => p.id === id)!;
const KEY = "sk-live-0123456789";
const ask = (id: string, signal?: AbortSignal): AIRequest => ({
  provider: provider(id),
  selectedProvider: { provider: id, variables: { API_KEY: KEY, MODEL: "m-1" } },
  userMessage: "q",
  signal,
});

/** A failure after sending: its text came as the last piece and was thrown. */
function failedWith(out: Outcome, text: string, before: string[] = []) {
  expect(out.pieces).toEqual([...before, text]);
  expect(out.error).toBeInstanceOf(AIResponseError);
  expect(out.error).toMatchObject({ message: text, phase: "after-send" });
}

const replyWith = (reply: Reply) => stubFetch(reply);

const stream =
  (steps: (string | number)[], hang = false): Reply =>
  (signal) =>
    new Response(bodyOf(steps, { signal, hang }), { headers: { "content-type": "text/event-stream" } });

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// ---- stream shapes ----

const data = (event: unknown) => `data: ${JSON.stringify(event)}\n\n`;
const named = (event: { type: string }) => `event: ${event.type}\n${data(event)}`;
const DONE = "data: [DONE]\n\n";

/** OpenAI-style chunks as each service words them. */
function openAIStyle(object: string, model: string, extra: Record<string, unknown> = {}) {
  const base = { id: "c-1", object, created: 1700000000, model };
  return {
    role: data({ ...base, choices: [{ index: 0, delta: { role: "assistant", content: "" }, finish_reason: null }] }),
    piece: (text: string) =>
      data({ ...base, ...extra, choices: [{ index: 0, delta: { content: text }, finish_reason: null }] }),
    finish: data({ ...base, choices: [{ index: 0, delta: {}, finish_reason: "stop" }], usage: { total_tokens: 9 } }),
  };
}

const openai = openAIStyle("chat.completion.chunk", "gpt-4o");
const groq = openAIStyle("chat.completion.chunk", "llama", { x_groq: { id: "req_1" } });
const gemini = openAIStyle("chat.completion.chunk", "gemini-2.0-flash");
// Perplexity's chunks are "chat.completion" objects carrying the text so far beside the piece, and end without [DONE].
const perplexity = {
  piece: (text: string, sofar: string) =>
    data({
      id: "p-1",
      object: "chat.completion",
      model: "sonar",
      citations: ["https://example.com"],
      choices: [
        {
          index: 0,
          delta: { role: "assistant", content: text },
          message: { role: "assistant", content: sofar },
          finish_reason: null,
        },
      ],
    }),
  finish: (sofar: string) =>
    data({
      id: "p-1",
      object: "chat.completion",
      model: "sonar",
      choices: [
        {
          index: 0,
          delta: { role: "assistant", content: "" },
          message: { role: "assistant", content: sofar },
          finish_reason: "stop",
        },
      ],
    }),
};
const anthropic = {
  start: named({ type: "message_start", message: { id: "msg_1", role: "assistant", content: [] } } as never),
  block: named({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } } as never),
  ping: named({ type: "ping" }),
  piece: (text: string) =>
    named({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text } } as never),
  blockStop: named({ type: "content_block_stop", index: 0 } as never),
  delta: named({ type: "message_delta", delta: { stop_reason: "end_turn" } } as never),
  stop: named({ type: "message_stop" }),
};
const cohere = {
  start: named({ type: "message-start", id: "x", delta: { message: { role: "assistant" } } } as never),
  contentStart: named({
    type: "content-start",
    index: 0,
    delta: { message: { content: { type: "text", text: "" } } },
  } as never),
  piece: (text: string) =>
    named({ type: "content-delta", index: 0, delta: { message: { content: { text } } } } as never),
  contentEnd: named({ type: "content-end", index: 0 } as never),
  end: named({ type: "message-end", delta: { finish_reason: "COMPLETE" } } as never),
};
const OPENROUTER_COMMENT = ": OPENROUTER PROCESSING\n\n";

const CUT_OFF = "The answer was cut off: the connection ended before the provider finished";

describe("the stream shapes of the built-in providers", () => {
  const complete: [string, string, string[]][] = [
    [
      "openai",
      "[DONE] after the finishing chunk",
      [openai.role, openai.piece("Hi"), openai.piece(" there"), openai.finish, DONE],
    ],
    [
      "openai",
      "the finishing chunk without [DONE]",
      [openai.role, openai.piece("Hi"), openai.piece(" there"), openai.finish],
    ],
    ["grok", "[DONE] after the finishing chunk", [openai.piece("Hi"), openai.piece(" there"), openai.finish, DONE]],
    ["gemini", "[DONE] after the finishing chunk", [gemini.piece("Hi"), gemini.piece(" there"), gemini.finish, DONE]],
    ["mistral", "[DONE] after the finishing chunk", [openai.piece("Hi"), openai.piece(" there"), openai.finish, DONE]],
    [
      "groq",
      "[DONE] after the finishing chunk",
      [groq.role, groq.piece("Hi"), groq.piece(" there"), groq.finish, DONE],
    ],
    [
      "perplexity",
      "the finishing chunk without [DONE]",
      [perplexity.piece("Hi", "Hi"), perplexity.piece(" there", "Hi there"), perplexity.finish("Hi there")],
    ],
    [
      "openrouter",
      "comments and [DONE]",
      [
        OPENROUTER_COMMENT,
        openai.role,
        openai.piece("Hi"),
        OPENROUTER_COMMENT,
        openai.piece(" there"),
        openai.finish,
        DONE,
      ],
    ],
    ["ollama", "[DONE] after the finishing chunk", [openai.piece("Hi"), openai.piece(" there"), openai.finish, DONE]],
    ["deepseek", "[DONE] only", [openai.piece("Hi"), openai.piece(" there"), DONE]],
    [
      "claude",
      "message_stop",
      [
        anthropic.start,
        anthropic.block,
        anthropic.ping,
        anthropic.piece("Hi"),
        anthropic.piece(" there"),
        anthropic.blockStop,
        anthropic.delta,
        anthropic.stop,
      ],
    ],
    [
      "cohere",
      "message-end",
      [cohere.start, cohere.contentStart, cohere.piece("Hi"), cohere.piece(" there"), cohere.contentEnd, cohere.end],
    ],
  ];
  it.each(complete)("%s: a stream ending with %s is a whole answer", async (id, _shape, chunks) => {
    replyWith(stream(chunks));
    expect(await run(ask(id))).toEqual({ pieces: ["Hi", " there"] });
  });

  const cut: [string, string, string[]][] = [
    ["openai", "before any finish_reason or [DONE]", [openai.role, openai.piece("Hi"), openai.piece(" there")]],
    ["groq", "before any finish_reason or [DONE]", [groq.role, groq.piece("Hi"), groq.piece(" there")]],
    ["gemini", "before any finish_reason or [DONE]", [gemini.piece("Hi"), gemini.piece(" there")]],
    [
      "perplexity",
      "before its finishing chunk",
      [perplexity.piece("Hi", "Hi"), perplexity.piece(" there", "Hi there")],
    ],
    [
      "openrouter",
      "after a comment",
      [OPENROUTER_COMMENT, openai.piece("Hi"), openai.piece(" there"), OPENROUTER_COMMENT],
    ],
    [
      "claude",
      "after message_delta, before message_stop",
      [anthropic.start, anthropic.piece("Hi"), anthropic.piece(" there"), anthropic.delta],
    ],
    ["cohere", "before message-end", [cohere.start, cohere.piece("Hi"), cohere.piece(" there"), cohere.contentEnd]],
  ];
  it.each(cut)("%s: a stream cut %s is cut off and keeps its pieces", async (id, _shape, chunks) => {
    replyWith(stream(chunks));
    failedWith(await run(ask(id)), CUT_OFF, ["Hi", " there"]);
  });

  it("a finish_reason in the middle of a line that never ends does not count", async () => {
    const finish = openai.finish.trimEnd();
    replyWith(stream([openai.piece("Hi"), finish]));
    failedWith(await run(ask("openai")), CUT_OFF, ["Hi"]);
  });
});

// ---- a silent provider ----

describe("a provider that sends nothing", () => {
  const LIMIT = PROVIDER_SILENCE_LIMIT_MS;
  const SILENT = "The provider sent nothing for 60 s";

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  /** Starts the request; `ended()` tells whether it is over yet. */
  function start(request: AIRequest) {
    let over = false;
    const outcome = run(request).finally(() => {
      over = true;
    });
    return { outcome, ended: () => over };
  }

  it.each<[string, Reply, string[]]>([
    ["before the reply's head", () => new Promise<Response>(() => {}), []],
    ["after the head, before the first byte", stream([], true), []],
    ["between two pieces", stream([openai.piece("Hi"), LIMIT - 1, openai.piece(" there")], true), ["Hi", " there"]],
    [
      "in a failure's body",
      (signal) => new Response(bodyOf(['{"error":'], { signal, hang: true }), { status: 500 }),
      [],
    ],
  ])("%s fails after the limit with a readable message", async (_name, reply, before) => {
    replyWith(reply);
    const { outcome, ended } = start(ask("openai"));
    await vi.advanceTimersByTimeAsync(before.length > 0 ? 2 * LIMIT - 2 : LIMIT - 1);
    expect(ended()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    failedWith(await outcome, SILENT, before);
  });

  it("a non-streaming provider silent mid-body", async () => {
    replyWith((signal) => new Response(bodyOf(['{"choices":'], { signal, hang: true })));
    const { outcome } = start({ ...ask("openai"), provider: { ...provider("openai"), streaming: false } });
    await vi.advanceTimersByTimeAsync(LIMIT);
    failedWith(await outcome, SILENT);
  });

  it("a slow provider whose every piece comes within the limit is not cut", async () => {
    const gap = LIMIT - 1000;
    replyWith(stream([gap, openai.piece("one"), gap, openai.piece(" two"), gap, openai.finish, gap, DONE]));
    const { outcome, ended } = start(ask("openai"));
    await vi.advanceTimersByTimeAsync(4 * gap);
    expect(ended()).toBe(true);
    expect(await outcome).toEqual({ pieces: ["one", " two"] });
  });

  it("the ✕ still ends the wait at once, quietly", async () => {
    replyWith(stream([openai.piece("Hi")], true));
    const controller = new AbortController();
    const { outcome } = start(ask("openai", controller.signal));
    await vi.advanceTimersByTimeAsync(1000);
    controller.abort();
    expect(await outcome).toEqual({ pieces: ["Hi"] });
  });

  it("through the core's fetch bridge, the request is cancelled in the core", async () => {
    await withFakeBridge(
      () => new Promise(() => {}),
      async (bridge) => {
        const local = bridgeProvider("custom-bridge");
        const { outcome } = start({
          provider: local,
          selectedProvider: { provider: local.id, variables: {} },
          userMessage: "q",
        });
        await vi.advanceTimersByTimeAsync(LIMIT);
        failedWith(await outcome, SILENT);
        expect(bridge.cancelled).toEqual([1]);
      },
    );
  });

  it("a request over leaves no timer behind", async () => {
    replyWith(stream([openai.piece("Hi"), DONE]));
    expect(await run(ask("openai"))).toEqual({ pieces: ["Hi"] });
    expect(vi.getTimerCount()).toBe(0);
  });
});

// ---- failure replies ----

describe("a failure reply shows its status and the provider's own message", () => {
  it.each<[string, number, string, string, string]>([
    [
      "OpenAI's error object",
      401,
      "Unauthorized",
      JSON.stringify({
        error: {
          message: `Incorrect API key provided: ${KEY}.`,
          type: "invalid_request_error",
          param: null,
          code: "invalid_api_key",
        },
      }),
      "API request failed: 401 Unauthorized - Incorrect API key provided: [redacted].",
    ],
    [
      "an error text",
      503,
      "Service Unavailable",
      JSON.stringify({ error: "model is loading" }),
      "API request failed: 503 Service Unavailable - model is loading",
    ],
    [
      "a message",
      429,
      "Too Many Requests",
      JSON.stringify({ message: "Rate limit reached" }),
      "API request failed: 429 Too Many Requests - Rate limit reached",
    ],
    [
      "a detail",
      400,
      "Bad Request",
      JSON.stringify({ detail: "Unknown model" }),
      "API request failed: 400 Bad Request - Unknown model",
    ],
    [
      "a list of details",
      422,
      "Unprocessable Entity",
      JSON.stringify({ detail: [{ loc: ["body", "model"], msg: "field required", type: "missing" }] }),
      "API request failed: 422 Unprocessable Entity - field required",
    ],
    [
      "Gemini's list of errors",
      400,
      "Bad Request",
      JSON.stringify([
        {
          error: { code: 400, message: "API key not valid. Please pass a valid API key.", status: "INVALID_ARGUMENT" },
        },
      ]),
      "API request failed: 400 Bad Request - API key not valid. Please pass a valid API key.",
    ],
    [
      "Anthropic's error",
      529,
      "",
      JSON.stringify({ type: "error", error: { type: "overloaded_error", message: "Overloaded" } }),
      "API request failed: 529 - Overloaded",
    ],
    [
      "JSON without a message",
      500,
      "Internal Server Error",
      JSON.stringify({ error: { code: 500 } }),
      "API request failed: 500 Internal Server Error",
    ],
    [
      "a plain text",
      502,
      "Bad Gateway",
      "upstream\n  exploded",
      "API request failed: 502 Bad Gateway - upstream exploded",
    ],
    [
      "an HTML page",
      502,
      "Bad Gateway",
      "<html><body><h1>502 Bad Gateway</h1><hr>nginx</body></html>",
      "API request failed: 502 Bad Gateway - 502 Bad Gateway nginx",
    ],
  ])("%s", async (_name, status, statusText, body, text) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    replyWith(() => new Response(body, { status, statusText }));
    const out = await run(ask("openai"));
    failedWith(out, text);
    expect(text).not.toMatch(/[{}]/);
    // The raw body is in the log, without the key.
    const logged = warn.mock.calls.map((c) => c.join(" ")).join("\n");
    expect(logged).toContain(String(status));
    expect(logged).not.toContain(KEY);
  });

  it("a long message is shortened", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    replyWith(
      () =>
        new Response(JSON.stringify({ error: { message: "x".repeat(5000) } }), {
          status: 400,
          statusText: "Bad Request",
        }),
    );
    const out = await run(ask("openai"));
    expect(out.pieces[0].length).toBeLessThan(400);
    expect(out.pieces[0].endsWith("…")).toBe(true);
  });
});
