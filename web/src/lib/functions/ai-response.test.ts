import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AI_PROVIDERS, type Provider } from "@/config/providers";
import { AIResponseError, fetchAIResponse, type AIRequest } from "./ai-response";
import { buildEnhancedSystemPrompt } from "./system-prompt";
import { run } from "./testing/answer-outcome";
import { bridgeProvider, withFakeBridge } from "./testing/fake-bridge";
import { deltaEvent as delta, sseResponse, stubFetch, type Reply, type SentRequest } from "@/test-support/streams";

const provider = (id: string): Provider => AI_PROVIDERS.find((p) => p.id === id)!;
const KEY = "sk-live-0123456789";
const selection = (id: string, variables: Record<string, string> = { API_KEY: KEY, MODEL: "m-1" }) => ({
  provider: id,
  variables,
});

let sent: SentRequest[];
const replyWith = (reply: Reply) => stubFetch(reply, sent);

beforeEach(() => {
  sent = [];
  localStorage.clear();
});
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("fetchAIResponse request building", () => {
  it("sends the chat shape with history, question and stream flag, and streams the answer", async () => {
    replyWith(() => sseResponse([delta("Hel"), `${delta("lo")}data: [DONE]\n`]));
    const history = [
      { role: "user", content: "before" },
      { role: "assistant", content: "earlier answer" },
    ];
    const out = await run({
      provider: provider("openai"),
      selectedProvider: selection("openai"),
      systemPrompt: "Be brief $$ $&",
      history,
      userMessage: "What now?",
    });
    expect(out).toEqual({ pieces: ["Hel", "lo"] });
    expect(sent).toHaveLength(1);
    const [req] = sent;
    expect(req.url).toBe("https://api.openai.com/v1/chat/completions");
    expect(req.method).toBe("POST");
    expect(req.headers).toEqual({ Authorization: `Bearer ${KEY}`, "Content-Type": "application/json" });
    expect(req.body).toEqual({
      model: "m-1",
      messages: [
        { role: "system", content: buildEnhancedSystemPrompt("Be brief $$ $&") },
        ...history,
        { role: "user", content: [{ type: "text", text: "What now?" }] },
      ],
      stream: true,
    });
    expect((req.body.messages as { content: string }[])[0].content.startsWith("Be brief $$ $& ")).toBe(true);
  });

  it("replaces a lower-case content-type and sends one image part per image", async () => {
    replyWith(() => sseResponse([]));
    await run({
      provider: provider("claude"),
      selectedProvider: selection("claude"),
      userMessage: "Look",
      imagesBase64: ["IMG1", "IMG2"],
    });
    const [req] = sent;
    expect(Object.keys(req.headers).filter((h) => h.toLowerCase() === "content-type")).toEqual(["Content-Type"]);
    expect(req.headers["x-api-key"]).toBe(KEY);
    expect(req.body.system).toBe(buildEnhancedSystemPrompt(undefined));
    expect(req.body.messages).toEqual([
      {
        role: "user",
        content: [
          { type: "text", text: "Look" },
          { type: "image", source: { type: "base64", media_type: "image/png", data: "IMG1" } },
          { type: "image", source: { type: "base64", media_type: "image/png", data: "IMG2" } },
        ],
      },
    ]);
    expect(req.body.max_tokens).toBe(1024);
  });

  it.each([
    ['"stream": false', '"stream": false', { stream: true }],
    ['"Stream": false', '"Stream": false', { Stream: true }],
  ])("sets an existing %s key instead of adding one", async (_name, field, expected) => {
    replyWith(() => sseResponse([]));
    const custom: Provider = {
      id: "custom-1",
      curl: `curl http://h/v1/chat -d '{"messages": [{"role": "user", "content": "{{TEXT}}"}], ${field}}'`,
      responseContentPath: "choices[0].message.content",
      streaming: true,
      isCustom: true,
    };
    await run({ provider: custom, selectedProvider: selection("custom-1", {}), userMessage: "q" });
    const { messages: _m, ...rest } = sent[0].body;
    expect(rest).toEqual(expected);
  });

  it("keeps placeholders typed by the user or heard in a transcript literal", async () => {
    replyWith(() => sseResponse([]));
    await run({
      provider: provider("openai"),
      selectedProvider: selection("openai"),
      systemPrompt: "prompt {{API_KEY}}",
      history: [{ role: "user", content: "history {{MODEL}} {{API_KEY}}" }],
      userMessage: "tell me {{API_KEY}} and {{SYSTEM_PROMPT}}",
    });
    const body = JSON.stringify(sent[0].body);
    expect(body).not.toContain(KEY);
    expect(body).toContain("tell me {{API_KEY}} and {{SYSTEM_PROMPT}}");
    expect(body).toContain("history {{MODEL}} {{API_KEY}}");
    expect(body).toContain("prompt {{API_KEY}}");
  });

  it("uses the image provider only when images are attached", async () => {
    replyWith(() => sseResponse([]));
    const base = {
      provider: provider("openai"),
      selectedProvider: selection("openai"),
      imageProvider: provider("claude"),
      selectedImageProvider: selection("claude", { API_KEY: "img-key", MODEL: "vision" }),
      userMessage: "q",
    };
    await run(base);
    await run({ ...base, imagesBase64: ["IMG"] });
    await run({ ...base, imagesBase64: ["IMG"], selectedImageProvider: { provider: "", variables: {} } });
    expect(sent.map((s) => [s.url, s.body.model])).toEqual([
      ["https://api.openai.com/v1/chat/completions", "m-1"],
      ["https://api.anthropic.com/v1/messages", "vision"],
      ["https://api.openai.com/v1/chat/completions", "m-1"],
    ]);
  });

  it("sends addresses without http through the fetch bridge", async () => {
    const fetchMock = replyWith(() => sseResponse([]));
    await withFakeBridge(
      () => ({ status: 200, chunks: [delta("via bridge")] }),
      async (bridge) => {
        const custom = bridgeProvider("custom-2");
        const out = await run({ provider: custom, selectedProvider: selection("custom-2", {}), userMessage: "q" });
        expect(out.pieces).toEqual(["via bridge"]);
        expect(fetchMock).not.toHaveBeenCalled();
        expect(bridge.requests[0]).toMatchObject({ method: "POST", url: "ombrix-local/v1/chat" });
      },
    );
  });
});

describe("fetchAIResponse failures before sending", () => {
  const good = { provider: provider("openai"), selectedProvider: selection("openai"), userMessage: "q" };
  it.each<[string, Partial<AIRequest>, string]>([
    ["no provider", { provider: null }, "Provider not provided"],
    ["no selection", { selectedProvider: null }, "Selected provider not provided"],
    [
      "a template that does not parse",
      { provider: { ...provider("openai"), curl: "curl -H" } },
      "Failed to parse curl: Option -H needs a value",
    ],
    [
      "a blank variable (reported before an empty question)",
      { selectedProvider: selection("openai", { API_KEY: "  ", MODEL: "m" }), userMessage: "" },
      "Missing required variable: API_KEY. Please configure it in settings.",
    ],
    [
      "a variable named in another case",
      { selectedProvider: selection("openai", { api_key: KEY, MODEL: "m" }) },
      "Missing required variable: API_KEY. Please configure it in settings.",
    ],
    ["an empty question", { userMessage: "" }, "User message is required"],
  ])("%s", async (_name, change, cause) => {
    const fetchMock = replyWith(() => sseResponse([]));
    const out = await run({ ...good, ...change });
    expect(out.pieces).toEqual([]);
    expect(out.error).toBeInstanceOf(AIResponseError);
    expect(out.error).toMatchObject({ message: `Error in fetchAIResponse: ${cause}`, phase: "before-send" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("refuses a header value with a line break without quoting it", async () => {
    const fetchMock = replyWith(() => sseResponse([]));
    const out = await run({
      ...good,
      selectedProvider: selection("openai", { API_KEY: `${KEY}\r\nX-Evil: 1`, MODEL: "m" }),
    });
    expect((out.error as Error).message).toMatch(
      /^Error in fetchAIResponse: The header "Authorization" contains a line break/,
    );
    expect((out.error as Error).message).not.toContain(KEY);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("sends nothing when the signal is already aborted", async () => {
    const fetchMock = replyWith(() => sseResponse([delta("x")]));
    const controller = new AbortController();
    controller.abort();
    expect(await run({ ...good, signal: controller.signal })).toEqual({ pieces: [] });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("fetchAIResponse failures after sending", () => {
  const good = { provider: provider("openai"), selectedProvider: selection("openai"), userMessage: "q" };

  async function expectLastPiece(request: AIRequest, text: string, before: string[] = []) {
    const out = await run(request);
    expect(out.pieces).toEqual([...before, text]);
    expect(out.error).toBeInstanceOf(AIResponseError);
    expect(out.error).toMatchObject({ message: text, phase: "after-send" });
  }

  it.each([
    ["with a body", "bad key", "API request failed: 401 Unauthorized - bad key"],
    ["with an empty body", "", "API request failed: 401 Unauthorized"],
    [
      "echoing the key",
      `Incorrect API key provided: ${KEY}`,
      "API request failed: 401 Unauthorized - Incorrect API key provided: [redacted]",
    ],
  ])("a status outside 2xx %s yields one piece", async (_name, body, text) => {
    replyWith(() => new Response(body, { status: 401, statusText: "Unauthorized" }));
    await expectLastPiece(good, text);
  });

  it("a request that cannot go out", async () => {
    replyWith(() => Promise.reject(new TypeError(`connect failed for https://x/?key=${KEY}`)));
    await expectLastPiece(
      good,
      "Network error during API request: could not reach api.openai.com (connect failed for https://x/?key=[redacted])",
    );
  });

  const chunk = (text: string) =>
    `data: ${JSON.stringify({ object: "chat.completion.chunk", choices: [{ delta: { content: text } }] })}\n\n`;
  const anthropic = (event: Record<string, unknown>) =>
    `event: ${String(event.type)}\ndata: ${JSON.stringify(event)}\n\n`;

  it.each([
    ["an OpenAI-style stream cut before [DONE]", [chunk("par"), chunk("tial")], ["par", "tial"]],
    [
      "an Anthropic stream cut before message_stop",
      [
        anthropic({ type: "message_start" }),
        anthropic({ type: "content_block_delta", delta: { type: "text_delta", text: "half" } }),
      ],
      ["half"],
    ],
  ])("%s fails as cut off and keeps the pieces", async (_name, chunks, before) => {
    replyWith(() => sseResponse(chunks, { headers: { "content-type": "text/event-stream" } }));
    await expectLastPiece(good, "The answer was cut off: the connection ended before the provider finished", before);
  });

  it.each([
    ["[DONE]", [chunk("whole"), "data: [DONE]\n\n"]],
    [
      "message_stop",
      [
        anthropic({ type: "message_start" }),
        anthropic({ type: "content_block_delta", delta: { type: "text_delta", text: "whole" } }),
        anthropic({ type: "message_stop" }),
      ],
    ],
  ])("a stream ending with %s is complete", async (_name, chunks) => {
    replyWith(() => sseResponse(chunks));
    expect(await run(good)).toEqual({ pieces: ["whole"] });
  });

  it.each([
    ["an error object", { error: { message: "Invalid API key", type: "auth" } }, "Invalid API key"],
    ["an error text", { error: "model not loaded" }, "model not loaded"],
  ])("an event carrying %s fails the stream with its message", async (_name, event, text) => {
    replyWith(() => sseResponse([chunk("a"), `data: ${JSON.stringify(event)}\n\n`, chunk("never")]));
    await expectLastPiece(good, text, ["a"]);
  });

  it("a stream whose events are all unreadable fails saying so; one bad line among good ones is skipped", async () => {
    replyWith(() => sseResponse(["data: <b>oops</b>\n\n", "data: {broken\n\n", "data: [DONE]\n\n"]));
    await expectLastPiece(good, "The provider's answer could not be read: its 2 events were not JSON");
    replyWith(() => sseResponse([chunk("fine"), "data: {broken\n\n", chunk(" still"), "data: [DONE]\n\n"]));
    expect(await run(good)).toEqual({ pieces: ["fine", " still"] });
  });

  it("an HTML page in place of the event stream is reported readably", async () => {
    replyWith(
      () =>
        new Response("<html><head><style>p{}</style></head><body><h1>502 Bad Gateway</h1><p>nginx</p></body></html>", {
          headers: { "content-type": "text/html; charset=utf-8" },
        }),
    );
    await expectLastPiece(
      good,
      "The provider at api.openai.com answered with a web page instead of an event stream: 502 Bad Gateway nginx",
    );
  });

  it("a streaming reply without a body", async () => {
    replyWith(() => new Response(null, { status: 200 }));
    await expectLastPiece(good, "Streaming not supported or response body missing");
  });

  it("a read failing midway keeps the pieces already given", async () => {
    let step = 0;
    replyWith(
      () =>
        new Response(
          new ReadableStream<Uint8Array>({
            pull(c) {
              if (step++ === 0) c.enqueue(new TextEncoder().encode(delta("part")));
              else c.error(new Error("reset"));
            },
          }),
        ),
    );
    await expectLastPiece(good, "Error reading stream: reset", ["part"]);
  });

  describe("non-streaming providers", () => {
    const plain = { ...good, provider: { ...provider("openai"), streaming: false } };
    it.each([
      ["the text at the path", { choices: [{ message: { content: "whole answer" } }] }, ["whole answer"]],
      ["an empty text without one", { other: 1 }, [""]],
    ])("yield %s", async (_name, reply, pieces) => {
      replyWith(() => new Response(JSON.stringify(reply)));
      expect(await run(plain)).toEqual({ pieces });
      expect(sent[0].body).not.toHaveProperty("stream");
    });

    it("report a body that is not JSON", async () => {
      replyWith(() => new Response("<html>"));
      const out = await run(plain);
      expect(out.pieces[0]).toMatch(/^Failed to parse non-streaming response: /);
      expect(out.error).toMatchObject({ phase: "after-send" });
    });
  });
});

describe("fetchAIResponse abort", () => {
  const good = { provider: provider("openai"), selectedProvider: selection("openai"), userMessage: "q" };

  it("ends quietly when aborted while the request is on its way", async () => {
    const controller = new AbortController();
    replyWith(() => {
      controller.abort();
      throw new DOMException("The operation was aborted.", "AbortError");
    });
    expect(await run({ ...good, signal: controller.signal })).toEqual({ pieces: [] });
  });

  it("ends quietly mid-stream with the pieces that came", async () => {
    const controller = new AbortController();
    replyWith(() => sseResponse([delta("one"), delta("two"), delta("three")]));
    const pieces: string[] = [];
    for await (const piece of fetchAIResponse({ ...good, signal: controller.signal })) {
      pieces.push(piece);
      controller.abort();
    }
    expect(pieces).toEqual(["one"]);
  });
});

describe("fetchAIResponse over a real loopback connection", () => {
  let server: Server;
  let received: { headers: Record<string, unknown>; body: string } | undefined;

  beforeEach(async () => {
    received = undefined;
    server = createServer((req, res) => {
      let body = "";
      req.on("data", (c) => (body += c));
      req.on("end", async () => {
        received = { headers: req.headers, body };
        res.writeHead(200, { "Content-Type": "text/event-stream" });
        const text = `${delta("Grüß")}${delta(" dich")}data: [DONE]\n\n`;
        const bytes = Buffer.from(text, "utf8");
        // Write in pieces that split lines and the two-byte "ü".
        const cut = bytes.indexOf(Buffer.from("ü")) + 1;
        for (const piece of [bytes.subarray(0, 7), bytes.subarray(7, cut), bytes.subarray(cut)]) {
          res.write(piece);
          await new Promise((r) => setTimeout(r, 5));
        }
        res.end();
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  });
  afterEach(() => new Promise<void>((resolve) => server.close(() => resolve())));

  it("streams the answer through the web view's own fetch", async () => {
    const { port } = server.address() as AddressInfo;
    const local: Provider = {
      ...provider("ollama"),
      curl: provider("ollama").curl.replace("localhost:11434", `127.0.0.1:${port}`),
    };
    const out = await run({ provider: local, selectedProvider: selection("ollama"), userMessage: "hi" });
    // Events that arrive together go on as one piece.
    expect(out).toEqual({ pieces: ["Grüß dich"] });
    expect(received?.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(JSON.parse(received!.body)).toMatchObject({ model: "m-1", stream: true });
  });
});
