import { describe, expect, it } from "vitest";
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "@/config/providers";
import { extractVariables } from "@/lib/functions/template";
import { parseCurl, splitCurlWords } from "./parse";

const textPart = { type: "text", text: "{{TEXT}}" };
const urlImagePart = { type: "image_url", image_url: { url: "data:image/png;base64,{{IMAGE}}" } };
const mistralImagePart = { type: "image_url", image_url: "data:image/png;base64,{{IMAGE}}" };
const chatShape = (imagePart: unknown) => ({
  model: "{{MODEL}}",
  messages: [
    { role: "system", content: "{{SYSTEM_PROMPT}}" },
    { role: "user", content: [textPart, imagePart] },
  ],
});
const bearerJson = { "Content-Type": "application/json", Authorization: "Bearer {{API_KEY}}" };

interface Row {
  id: string;
  method: string;
  url: string;
  params?: Record<string, string>;
  header: Record<string, string>;
  headerOrder: string[];
  data?: unknown;
  form?: string[];
  variables?: string[];
}

const aiRows: Row[] = [
  ["openai", "https://api.openai.com/v1/chat/completions", ["Content-Type", "Authorization"], chatShape(urlImagePart)],
  ["grok", "https://api.x.ai/v1/chat/completions", ["Content-Type", "Authorization"], chatShape(urlImagePart)],
  [
    "gemini",
    "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions",
    ["Authorization", "Content-Type"],
    chatShape(urlImagePart),
  ],
  [
    "mistral",
    "https://api.mistral.ai/v1/chat/completions",
    ["Content-Type", "Authorization"],
    chatShape(mistralImagePart),
  ],
  [
    "groq",
    "https://api.groq.com/openai/v1/chat/completions",
    ["Content-Type", "Authorization"],
    {
      ...chatShape(urlImagePart),
      temperature: 1,
      max_completion_tokens: 8192,
      top_p: 1,
      stream: true,
      reasoning_effort: "medium",
      stop: null,
    },
  ],
  [
    "perplexity",
    "https://api.perplexity.ai/chat/completions",
    ["Authorization", "Content-Type"],
    chatShape(urlImagePart),
  ],
  [
    "openrouter",
    "https://openrouter.ai/api/v1/chat/completions",
    ["Content-Type", "Authorization"],
    chatShape(urlImagePart),
  ],
  ["ollama", "http://localhost:11434/v1/chat/completions", ["Authorization", "Content-Type"], chatShape(urlImagePart)],
  [
    "deepseek",
    "https://api.deepseek.com/v1/chat/completions",
    ["Content-Type", "Authorization"],
    chatShape(urlImagePart),
  ],
  [
    "cohere",
    "https://api.cohere.com/v2/chat",
    ["Authorization", "Content-Type"],
    {
      model: "{{MODEL}}",
      preamble: "{{SYSTEM_PROMPT}}",
      messages: [{ role: "user", content: [textPart, urlImagePart] }],
    },
  ],
].map(([id, url, headerOrder, data]) => ({
  id: id as string,
  method: "POST",
  url: url as string,
  header: bearerJson,
  headerOrder: headerOrder as string[],
  data,
}));

aiRows.push({
  id: "claude",
  method: "POST",
  url: "https://api.anthropic.com/v1/messages",
  header: {
    "x-api-key": "{{API_KEY}}",
    "anthropic-version": "2023-06-01",
    "anthropic-dangerous-direct-browser-access": "true",
    "content-type": "application/json",
  },
  headerOrder: ["x-api-key", "anthropic-version", "anthropic-dangerous-direct-browser-access", "content-type"],
  data: {
    model: "{{MODEL}}",
    system: "{{SYSTEM_PROMPT}}",
    messages: [
      {
        role: "user",
        content: [textPart, { type: "image", source: { type: "base64", media_type: "image/png", data: "{{IMAGE}}" } }],
      },
    ],
    max_tokens: 1024,
  },
});

const sttRows: Row[] = [
  {
    id: "openai-whisper",
    method: "POST",
    url: "https://api.openai.com/v1/audio/transcriptions",
    header: { Authorization: "Bearer {{API_KEY}}" },
    headerOrder: ["Authorization"],
    form: ["file={{AUDIO}}", "model={{MODEL}}"],
    variables: ["API_KEY", "MODEL"],
  },
  {
    id: "groq",
    method: "POST",
    url: "https://api.groq.com/openai/v1/audio/transcriptions",
    header: { Authorization: "bearer {{API_KEY}}" },
    headerOrder: ["Authorization"],
    form: ["file={{AUDIO}}", "model={{MODEL}}", "temperature=0", "response_format=text", "language=en"],
    variables: ["API_KEY", "MODEL"],
  },
  {
    id: "elevenlabs-stt",
    method: "POST",
    url: "https://api.elevenlabs.io/v1/speech-to-text",
    header: { "xi-api-key": "{{API_KEY}}" },
    headerOrder: ["xi-api-key"],
    form: ["file={{AUDIO}}", "model_id={{MODEL}}"],
    variables: ["API_KEY", "MODEL"],
  },
  {
    id: "google-stt",
    method: "POST",
    url: "https://speech.googleapis.com/v1/speech:recognize",
    header: {
      Authorization: "Bearer {{API_KEY}}",
      "Content-Type": "application/json",
      "x-goog-user-project": "{{PROJECT_ID}}",
    },
    headerOrder: ["Authorization", "Content-Type", "x-goog-user-project"],
    data: {
      config: { encoding: "LINEAR16", sampleRateHertz: 16000, languageCode: "en-US" },
      audio: { content: "{{AUDIO}}" },
    },
    variables: ["API_KEY", "PROJECT_ID"],
  },
  {
    id: "deepgram-stt",
    method: "POST",
    url: "https://api.deepgram.com/v1/listen",
    params: { model: "{{MODEL}}" },
    header: { Authorization: "TOKEN {{API_KEY}}", "Content-Type": "audio/wav" },
    headerOrder: ["Authorization", "Content-Type"],
    data: { "{{AUDIO}}": "" },
    variables: ["MODEL", "API_KEY"],
  },
  {
    id: "azure-stt",
    method: "POST",
    url: "https://{{REGION}}.stt.speech.microsoft.com/speech/recognition/conversation/cognitiveservices/v1",
    params: { language: "en-US" },
    header: { "Ocp-Apim-Subscription-Key": "{{API_KEY}}", "Content-Type": "audio/wav" },
    headerOrder: ["Ocp-Apim-Subscription-Key", "Content-Type"],
    data: { "{{AUDIO}}": "" },
    variables: ["REGION", "API_KEY"],
  },
  {
    id: "speechmatics-stt",
    method: "POST",
    url: "https://asr.api.speechmatics.com/v2/jobs",
    header: { Authorization: "Bearer {{API_KEY}}" },
    headerOrder: ["Authorization"],
    form: ["data_file={{AUDIO}}", 'config={"type": "transcription", "transcription_config": {"language": "en"}}'],
    variables: ["API_KEY"],
  },
  {
    id: "rev-ai-stt",
    method: "POST",
    url: "https://api.rev.ai/speechtotext/v1/jobs",
    header: { Authorization: "Bearer {{API_KEY}}" },
    headerOrder: ["Authorization"],
    form: ["media={{AUDIO}}", "options={{OPTIONS}}"],
    variables: ["API_KEY", "OPTIONS"],
  },
  {
    id: "ibm-watson-stt",
    method: "POST",
    url: "https://api.us-south.speech-to-text.watson.cloud.ibm.com/v1/recognize",
    header: { Authorization: "Basic {{API_KEY}}", "Content-Type": "audio/wav" },
    headerOrder: ["Authorization", "Content-Type"],
    data: { "{{AUDIO}}": "" },
    variables: ["API_KEY"],
  },
];

describe("built-in catalogues", () => {
  it("hold the expected providers in order", () => {
    expect(AI_PROVIDERS.map((p) => p.id)).toEqual([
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
    ]);
    expect(AI_PROVIDERS.every((p) => p.streaming && p.name === undefined)).toBe(true);
    expect(SPEECH_TO_TEXT_PROVIDERS.map((p) => p.id)).toEqual([
      "local-whisper",
      "openai-whisper",
      "groq",
      "elevenlabs-stt",
      "google-stt",
      "deepgram-stt",
      "azure-stt",
      "speechmatics-stt",
      "rev-ai-stt",
      "ibm-watson-stt",
    ]);
    expect(SPEECH_TO_TEXT_PROVIDERS.every((p) => !p.streaming)).toBe(true);
    expect(SPEECH_TO_TEXT_PROVIDERS[0]).toMatchObject({ curl: "", isLocalWhisper: true, responseContentPath: "text" });
  });

  it.each(AI_PROVIDERS.map((p) => [p.id, p] as const))("AI template %s parses to its request", (id, provider) => {
    const row = aiRows.find((r) => r.id === id)!;
    const parsed = parseCurl(provider.curl);
    expect(parsed.method).toBe(row.method);
    expect(parsed.url).toBe(row.url);
    expect(parsed.params).toBeUndefined();
    expect(parsed.header).toEqual(row.header);
    expect(Object.keys(parsed.header)).toEqual(row.headerOrder);
    expect(parsed.data).toEqual(row.data);
    expect(JSON.stringify(Object.keys(parsed.data as object))).toBe(JSON.stringify(Object.keys(row.data as object)));
    expect(extractVariables(provider.curl).map((v) => v.value)).toEqual(["API_KEY", "MODEL"]);
  });

  it.each(sttRows.map((r) => [r.id, r] as const))("speech template %s parses to its request", (id, row) => {
    const provider = SPEECH_TO_TEXT_PROVIDERS.find((p) => p.id === id)!;
    const parsed = parseCurl(provider.curl);
    expect(parsed.method).toBe(row.method);
    expect(parsed.methodGiven).toBe(true);
    expect(parsed.url).toBe(row.url);
    expect(parsed.params).toEqual(row.params);
    expect(parsed.header).toEqual(row.header);
    expect(Object.keys(parsed.header)).toEqual(row.headerOrder);
    expect(parsed.data).toEqual(row.data);
    expect(parsed.form).toEqual(row.form);
    expect(extractVariables(provider.curl).map((v) => v.value)).toEqual(row.variables);
  });

  it("makes every endpoint but the local model server HTTPS", () => {
    const urls = [...AI_PROVIDERS, ...SPEECH_TO_TEXT_PROVIDERS].filter((p) => p.curl).map((p) => parseCurl(p.curl).url);
    expect(urls.filter((u) => !u.startsWith("https://"))).toEqual(["http://localhost:11434/v1/chat/completions"]);
  });
});

describe("template words", () => {
  it.each([
    ["plain words", "curl -X POST http://h/p", ["curl", "-X", "POST", "http://h/p"]],
    ["double and single quotes lose their quotes", `curl "a b" 'c d'`, ["curl", "a b", "c d"]],
    ["backslashes inside quotes stay", `curl "a\\nb" 'c\\d'`, ["curl", "a\\nb", "c\\d"]],
    ["line continuations become blanks", "curl \\\n  -H 'A: b' \\\n  http://h", ["curl", "-H", "A: b", "http://h"]],
    ["a quoted string followed by more text ends at its quote", `curl "ab"cd`, ["curl", "ab", "cd"]],
    ["quotes inside a plain run stay", `curl a"b`, ["curl", 'a"b']],
    ["a quoted value keeps line feeds", "curl -d '{\n\"a\": 1\n}'", ["curl", "-d", '{\n"a": 1\n}']],
  ])("%s", (_name, template, words) => {
    expect(splitCurlWords(template)).toEqual(words);
  });
});

describe("parseCurl", () => {
  it("keeps a placeholder in the host with its case, and splits the query", () => {
    const parsed = parseCurl(`curl "https://{{REGION}}.example.com/v1/x?language=en-US&model={{MODEL}}&q=a%20b#frag"`);
    expect(parsed.url).toBe("https://{{REGION}}.example.com/v1/x");
    expect(parsed.params).toEqual({ language: "en-US", model: "{{MODEL}}", q: "a%20b" });
  });

  it("ignores unknown options, skipping the value of those that take one", () => {
    const parsed = parseCurl("curl --compressed -s -u user:pass -A agent https://h/p --silent extra-word");
    expect(parsed.url).toBe("https://h/p");
    expect(parsed.method).toBe("GET");
    expect(parsed.methodGiven).toBe(false);
  });

  it("defaults the method to POST with data and GET without", () => {
    expect(parseCurl("curl http://h -d x=1").method).toBe("POST");
    expect(parseCurl("curl http://h").method).toBe("GET");
    expect(parseCurl("curl -X PUT http://h -d x=1").method).toBe("PUT");
  });

  it("splits headers at the first colon, and a later header of the same name wins", () => {
    const parsed = parseCurl(`curl http://h -H "X-A:  one:two " -H "X-A: three" -H "x-a: four" -H "NoColon"`);
    expect(parsed.header).toEqual({ "X-A": "three", "x-a": "four" });
  });

  it("reads non-JSON data as & and = separated items; @ is plain text", () => {
    expect(parseCurl("curl http://h --data-urlencode 'a=1&b=2=3&c'").data).toEqual({ a: "1", b: "2", c: "" });
    expect(parseCurl("curl http://h --data-binary @/etc/passwd").data).toEqual({ "@/etc/passwd": "" });
    expect(parseCurl("curl http://h -F file=@/etc/passwd").form).toEqual(["file=@/etc/passwd"]);
  });

  it("keeps a single form field as a list", () => {
    expect(parseCurl("curl http://h -F a=1").form).toEqual(["a=1"]);
  });

  it.each([
    ["an empty template", ""],
    ["a template without URL", "curl -X POST -H 'A: b'"],
    ["an option without its value", "curl http://h -H"],
  ])("fails on %s", (_name, template) => {
    expect(() => parseCurl(template)).toThrow();
  });
});
