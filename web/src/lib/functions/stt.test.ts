import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SPEECH_TO_TEXT_PROVIDERS, type Provider } from "@/config/providers";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { WAIT_LIMIT_MS } from "@/test-support/setup";
import { ensureWhisperReady, fetchLocalWhisper } from "./local-whisper";
import { fetchSTT } from "./stt";

const provider = (id: string): Provider => SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === id)!;
const KEY = "stt-secret-key-42";
const clip = () => new Blob([new Uint8Array([82, 73, 70, 70, 1, 2, 3])], { type: "audio/wav" });

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

let sent: Sent[];
function replyWith(make: () => Response | Promise<Response>) {
  const fetchMock = vi.fn(async (url: string, init: RequestInit) => {
    sent.push({ url, method: String(init.method), headers: init.headers as Record<string, string>, body: init.body });
    return make();
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

const json = (value: unknown, init?: ResponseInit) => new Response(JSON.stringify(value), init);

beforeEach(() => {
  sent = [];
});
afterEach(() => vi.unstubAllGlobals());

describe("fetchSTT request bodies", () => {
  it("sends a multipart form with the clip as file plus the text fields", async () => {
    replyWith(() => new Response("  Hello there.\n"));
    const text = await fetchSTT({
      provider: provider("groq"),
      selectedProvider: { provider: "groq", variables: { API_KEY: KEY, MODEL: "whisper-large-v3" } },
      audio: clip(),
    });
    expect(text).toBe("Hello there.");
    const [req] = sent;
    expect(req.url).toBe("https://api.groq.com/openai/v1/audio/transcriptions");
    expect(req.method).toBe("POST");
    expect(req.headers).toEqual({ Authorization: `bearer ${KEY}` });
    const form = req.body as FormData;
    const entries = [...form.entries()];
    expect(entries.map(([name]) => name)).toEqual(["file", "model", "temperature", "response_format", "language"]);
    const file = form.get("file") as File;
    expect([file.name, file.type, file.size]).toEqual(["audio.wav", "audio/wav", 7]);
    expect(entries.slice(1).map(([, v]) => v)).toEqual(["whisper-large-v3", "0", "text", "en"]);
  });

  it("leaves out empty fields and fields named like a header, and drops any Content-Type", async () => {
    replyWith(() => json({ text: "ok" }));
    const custom: Provider = {
      id: "custom-stt-1",
      name: "Custom",
      curl: `curl -X POST https://stt.example/v1/audio/transcriptions -H "content-type: multipart/form-data" -H "X-Api-Key: {{API_KEY}}" -F "model={{MODEL}}" -F "FILE=x" -F "x_api_key={{API_KEY}}" -F "prompt=a=b"`,
      responseContentPath: "text",
      streaming: false,
      isCustom: true,
    };
    await fetchSTT({
      provider: custom,
      selectedProvider: { provider: custom.id, variables: { API_KEY: KEY, MODEL: "" } },
      audio: clip(),
    });
    const [req] = sent;
    expect(req.headers).toEqual({ "X-Api-Key": KEY });
    expect([...(req.body as FormData).entries()].map(([n, v]) => [n, typeof v === "string" ? v : "<file>"])).toEqual([
      ["file", "<file>"],
      ["prompt", "a=b"],
    ]);
  });

  it("sends the raw clip with the query filled and encoded once", async () => {
    replyWith(() => json({ results: { channels: [{ alternatives: [{ transcript: " words " }] }] } }));
    const audio = clip();
    const text = await fetchSTT({
      provider: provider("deepgram-stt"),
      selectedProvider: { provider: "deepgram-stt", variables: { API_KEY: KEY, MODEL: "nova-2 a&b" } },
      audio,
    });
    expect(text).toBe("words");
    expect(sent[0].url).toBe("https://api.deepgram.com/v1/listen?model=nova-2+a%26b");
    expect(sent[0].headers).toEqual({ Authorization: `TOKEN ${KEY}`, "Content-Type": "audio/wav" });
    expect(sent[0].body).toBe(audio);
  });

  it("fills a placeholder in the host", async () => {
    replyWith(() => json({ DisplayText: "unused", displayText: "Azure text" }));
    const text = await fetchSTT({
      provider: provider("azure-stt"),
      selectedProvider: { provider: "azure-stt", variables: { API_KEY: KEY, REGION: "westeurope" } },
      audio: clip(),
    });
    expect(sent[0].url).toBe(
      "https://westeurope.stt.speech.microsoft.com/speech/recognition/conversation/cognitiveservices/v1?language=en-US",
    );
    expect(text).toBe("Azure text");
  });

  it("sends a JSON body with the clip as Base64", async () => {
    replyWith(() => json({ results: [{ alternatives: [{ transcript: "google text" }] }] }));
    const text = await fetchSTT({
      provider: provider("google-stt"),
      selectedProvider: { provider: "google-stt", variables: { API_KEY: KEY, PROJECT_ID: "proj" } },
      audio: clip(),
    });
    expect(text).toBe("google text");
    expect(sent[0].headers).toEqual({
      Authorization: `Bearer ${KEY}`,
      "Content-Type": "application/json",
      "x-goog-user-project": "proj",
    });
    expect(JSON.parse(sent[0].body as string)).toEqual({
      config: { encoding: "LINEAR16", sampleRateHertz: 16000, languageCode: "en-US" },
      audio: { content: "UklGRgECAw==" },
    });
  });
});

describe("fetchSTT replies", () => {
  const whisper = {
    provider: provider("openai-whisper"),
    selectedProvider: { provider: "openai-whisper", variables: { API_KEY: KEY, MODEL: "whisper-1" } },
  };

  it.each<[string, () => Response, string]>([
    ["plain text, trimmed", () => new Response("\n  spoken words \n"), "spoken words"],
    ["JSON at the path", () => json({ text: "  json words " }), "json words"],
    ["plain text that reads as a JSON number", () => new Response("42"), "42"],
  ])("%s", async (_name, reply, expected) => {
    replyWith(reply);
    expect(await fetchSTT({ ...whisper, audio: clip() })).toBe(expected);
  });

  it.each<[string, () => Response, string]>([
    ["JSON without the path", () => json({ other: "x" }), "No transcription found"],
    ["JSON with an empty transcript", () => json({ text: "   " }), "No transcription found"],
    [
      "an error with a message field",
      () => json({ message: "quota exceeded" }, { status: 429 }),
      "HTTP 429: quota exceeded",
    ],
    ["an error with a plain body", () => new Response("bad audio", { status: 400 }), "HTTP 400: bad audio"],
    [
      "an error without a body",
      () => new Response("", { status: 503, statusText: "Service Unavailable" }),
      "HTTP 503: Service Unavailable",
    ],
    [
      "an error echoing the key",
      () => json({ error: { message: `key ${KEY} invalid` } }, { status: 401 }),
      "HTTP 401: key [redacted] invalid",
    ],
    [
      "a list of details",
      () => json({ detail: [{ loc: ["body"], msg: "audio too short" }] }, { status: 422 }),
      "HTTP 422: audio too short",
    ],
    [
      "JSON without a message",
      () => json({ error: { code: 7 } }, { status: 500, statusText: "Internal Server Error" }),
      "HTTP 500: Internal Server Error",
    ],
  ])("%s fails", async (_name, reply, message) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    replyWith(reply);
    await expect(fetchSTT({ ...whisper, audio: clip() })).rejects.toThrow(message);
    const err = await fetchSTT({ ...whisper, audio: clip() }).catch((e: Error) => e);
    expect((err as Error).message).toBe(message);
  });

  it("reports a request that cannot go out without the key", async () => {
    replyWith(() => Promise.reject(new TypeError(`Failed to fetch https://x/?k=${KEY}`)));
    await expect(fetchSTT({ ...whisper, audio: clip() })).rejects.toThrow(
      /^Network error: Failed to fetch https:\/\/x\/\?k=\[redacted\]$/,
    );
  });
});

describe("fetchSTT with a provider that sends nothing", () => {
  const whisper = {
    provider: provider("openai-whisper"),
    selectedProvider: { provider: "openai-whisper", variables: { API_KEY: KEY, MODEL: "whisper-1" } },
  };
  /** Like the real fetch: pending until the signal aborts, then rejects; a body that errors on abort. */
  function silentAfter(headFirst: boolean) {
    vi.stubGlobal(
      "fetch",
      (_url: string, init: RequestInit) =>
        new Promise<Response>((resolve, reject) => {
          const aborted = () => new DOMException("The operation was aborted.", "AbortError");
          init.signal?.addEventListener("abort", () => reject(aborted()), { once: true });
          if (!headFirst) return;
          resolve(
            new Response(
              new ReadableStream<Uint8Array>({
                start(c) {
                  c.enqueue(new TextEncoder().encode('{"text": "par'));
                  init.signal?.addEventListener("abort", () => c.error(aborted()), { once: true });
                },
              }),
            ),
          );
        }),
    );
  }
  afterEach(() => vi.useRealTimers());

  it.each([
    ["before the reply's head", false],
    ["in the middle of the body", true],
  ])("%s fails after 60 s", async (_name, headFirst) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    silentAfter(headFirst);
    let over = false;
    const outcome = fetchSTT({ ...whisper, audio: clip() })
      .then(
        () => new Error("transcribed"),
        (e: Error) => e,
      )
      .finally(() => (over = true));
    await vi.advanceTimersByTimeAsync(59_999);
    expect(over).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect((await outcome).message).toBe("The provider sent nothing for 60 s");
  });
});

describe("fetchSTT checks", () => {
  const sel = { provider: "openai-whisper", variables: { API_KEY: KEY } };
  it.each<[string, Parameters<typeof fetchSTT>[0], string | RegExp]>([
    ["no provider", { provider: null, selectedProvider: sel, audio: clip() }, "Provider not provided"],
    [
      "no selection",
      { provider: provider("openai-whisper"), selectedProvider: null, audio: clip() },
      "Selected provider not provided",
    ],
    ["no clip", { provider: provider("openai-whisper"), selectedProvider: sel, audio: null }, "Audio file is required"],
    [
      "a template that does not parse",
      { provider: { ...provider("openai-whisper"), curl: "curl -F" }, selectedProvider: sel, audio: clip() },
      "Failed to parse curl: Option -F needs a value",
    ],
    [
      "an empty clip",
      { provider: provider("openai-whisper"), selectedProvider: sel, audio: new Blob([]) },
      "Audio file is empty",
    ],
    [
      "a batch-job service",
      { provider: provider("speechmatics-stt"), selectedProvider: sel, audio: clip() },
      /^Speechmatics only accepts batch transcription jobs and cannot transcribe live clips/,
    ],
    [
      "another batch-job service",
      { provider: provider("rev-ai-stt"), selectedProvider: sel, audio: clip() },
      /^Rev\.ai Speech-to-Text only accepts batch transcription jobs/,
    ],
    [
      "a header value with a line break",
      {
        provider: provider("openai-whisper"),
        selectedProvider: { provider: "x", variables: { API_KEY: `${KEY}\n` } },
        audio: clip(),
      },
      /^The header "Authorization" contains a line break/,
    ],
  ])("%s fails before any request", async (_name, request, message) => {
    const fetchMock = replyWith(() => json({ text: "never" }));
    const err = (await fetchSTT(request).catch((e: Error) => e)) as Error;
    expect(err).toBeInstanceOf(Error);
    if (typeof message === "string") expect(err.message).toBe(message);
    else expect(err.message).toMatch(message);
    expect(err.message).not.toContain(KEY);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("local recogniser", () => {
  let core: FakeCore;
  beforeEach(() => {
    core = installFakeCore("main");
  });
  afterEach(() => core.uninstall());

  const commands = () => core.calls.map((c) => c.cmd);

  it("transcribes through the core at 16000 Hz with the clip as Base64", async () => {
    core.handle("whisper_get_active_model", () => "small.en");
    core.handle("whisper_transcribe", () => "local words");
    const text = await fetchSTT({
      provider: provider("local-whisper"),
      selectedProvider: { provider: "local-whisper", variables: {} },
      audio: clip(),
    });
    expect(text).toBe("local words");
    expect(core.calls.at(-1)).toMatchObject({
      cmd: "whisper_transcribe",
      args: { audioBase64: "UklGRgECAw==", sampleRate: 16000 },
    });
  });

  it("passes an empty clip on and reports the core's error", async () => {
    core.handle("whisper_get_active_model", () => "base.en");
    core.handle("whisper_transcribe", () => {
      throw "Failed to read WAV: empty";
    });
    await expect(
      fetchSTT({
        provider: provider("local-whisper"),
        selectedProvider: { provider: "x", variables: {} },
        audio: new Blob([]),
      }),
    ).rejects.toThrow(new Error("Failed to read WAV: empty"));
  });

  it.each<[string, Record<string, () => unknown>, boolean, string[]]>([
    ["an active model", { whisper_get_active_model: () => "base" }, true, ["whisper_get_active_model"]],
    [
      "a model that loads",
      { whisper_get_active_model: () => null, whisper_load_model: () => "loaded" },
      true,
      ["whisper_get_active_model", "whisper_load_model"],
    ],
    [
      "a load failing for another reason",
      {
        whisper_get_active_model: () => null,
        whisper_load_model: () => {
          throw "Failed to load model: bad file";
        },
      },
      false,
      ["whisper_get_active_model", "whisper_load_model"],
    ],
  ])("ensureWhisperReady with %s", async (_name, handlers, ready, calls) => {
    for (const [cmd, h] of Object.entries(handlers)) core.handle(cmd, h);
    expect(await ensureWhisperReady()).toBe(ready);
    expect(commands()).toEqual(calls);
  });

  it("downloads base.en when it is missing, once for concurrent callers", async () => {
    let downloaded = false;
    core.handle("whisper_get_active_model", () => null);
    core.handle("whisper_load_model", (args) => {
      expect(args.modelId).toBe("base.en");
      if (!downloaded) throw "Model 'base.en' not downloaded. Please download it first.";
      return "loaded";
    });
    // The download ends when the test says so: both callers are waiting for it by then.
    let finish: () => void = () => undefined;
    core.handle(
      "whisper_download_model",
      () =>
        new Promise<string>((resolve) => {
          finish = () => {
            downloaded = true;
            resolve("Model 'base.en' downloaded successfully");
          };
        }),
    );
    const both = Promise.all([ensureWhisperReady(), ensureWhisperReady()]);
    await vi.waitFor(() => expect(commands()).toContain("whisper_download_model"), { timeout: WAIT_LIMIT_MS });
    finish();
    expect(await both).toEqual([true, true]);
    expect(commands()).toEqual([
      "whisper_get_active_model",
      "whisper_load_model",
      "whisper_download_model",
      "whisper_load_model",
    ]);
  });

  it("fails the transcription when the download fails", async () => {
    core.handle("whisper_get_active_model", () => null);
    core.handle("whisper_load_model", () => {
      throw "Model 'base.en' not downloaded. Please download it first.";
    });
    core.handle("whisper_download_model", () => {
      throw "Download failed with status: 404";
    });
    await expect(fetchLocalWhisper(clip())).rejects.toThrow(
      "Whisper model not available. Please check Dev Space settings.",
    );
  });

  it("lets a failing model query reach the caller", async () => {
    core.handle("whisper_get_active_model", () => {
      throw "Lock error: poisoned";
    });
    await expect(ensureWhisperReady()).rejects.toThrow(new Error("Lock error: poisoned"));
  });
});
