import { describe, expect, it } from "vitest";
import { AI_PROVIDERS } from "@/config/providers";
import { parseCurl } from "@/lib/curl";
import {
  blobToBase64,
  buildDynamicMessages,
  deepVariableReplacer,
  extractVariables,
  getByPath,
  getStreamingContent,
  processUserMessageTemplate,
} from "./template";

const templateMessages = (id: string): unknown[] =>
  (parseCurl(AI_PROVIDERS.find((p) => p.id === id)!.curl).data as { messages: unknown[] }).messages;

describe("extractVariables", () => {
  it("lists each configurable name once in order of first use", () => {
    const t =
      "{{MODEL}} {{API_KEY}} {{MODEL}} {{TEXT}} {{}} {{lower}} {{SYSTEM_PROMPT}} {{IMAGE}} {{AUDIO}} {{PROJECT_ID}}";
    expect(extractVariables(t)).toEqual([
      { key: "model", value: "MODEL" },
      { key: "api_key", value: "API_KEY" },
      { key: "project_id", value: "PROJECT_ID" },
    ]);
    expect(extractVariables(t, true).map((v) => v.value)).toEqual([
      "MODEL",
      "API_KEY",
      "TEXT",
      "SYSTEM_PROMPT",
      "IMAGE",
      "AUDIO",
      "PROJECT_ID",
    ]);
    expect(extractVariables(42)).toEqual([]);
  });
});

describe("deepVariableReplacer", () => {
  it("inserts values verbatim, in every string, leaving unknown placeholders and keys alone", () => {
    const value = { "{{A}}": ["x {{A}} {{A}}", 3, null, { s: "{{B}}{{C}}" }], t: true };
    expect(deepVariableReplacer(value, { A: "$$ $& $1 $'", B: "b" })).toEqual({
      "{{A}}": ["x $$ $& $1 $' $$ $& $1 $'", 3, null, { s: "b{{C}}" }],
      t: true,
    });
  });

  it("does not search inserted values again", () => {
    expect(
      deepVariableReplacer("{{SYSTEM_PROMPT}} / {{MODEL}}", {
        SYSTEM_PROMPT: "say {{API_KEY}}",
        API_KEY: "sk-secret",
        MODEL: "{{API_KEY}}",
      }),
    ).toBe("say {{API_KEY}} / {{API_KEY}}");
  });
});

describe("building messages", () => {
  const history = [
    { role: "user", content: "earlier" },
    { role: "assistant", content: "answer" },
  ];

  it.each<[string, string, (img: string) => unknown]>([
    [
      "chat shape",
      "openai",
      (img: string) => ({ type: "image_url", image_url: { url: `data:image/png;base64,${img}` } }),
    ],
    [
      "Mistral image part",
      "mistral",
      (img: string) => ({ type: "image_url", image_url: `data:image/png;base64,${img}` }),
    ],
    [
      "preamble shape",
      "cohere",
      (img: string) => ({ type: "image_url", image_url: { url: `data:image/png;base64,${img}` } }),
    ],
    [
      "messages shape",
      "claude",
      (img: string) => ({ type: "image", source: { type: "base64", media_type: "image/png", data: img } }),
    ],
  ])("%s: the question follows the history with one image part per image", (_shape, id, imagePart) => {
    const template = templateMessages(id);
    const hasSystem = id !== "claude" && id !== "cohere";
    for (const images of [[], ["AAA"], ["AAA", "BBB"]]) {
      const messages = buildDynamicMessages(template, history, "Q?", images, { SYSTEM_PROMPT: "SYS" });
      const expectedUser = { role: "user", content: [{ type: "text", text: "Q?" }, ...images.map(imagePart)] };
      expect(messages).toEqual([...(hasSystem ? [{ role: "system", content: "SYS" }] : []), ...history, expectedUser]);
    }
  });

  it("keeps quotes, backslashes and line feeds of the question as text", () => {
    const question = 'say "hi" \\ then\nbye';
    const message = processUserMessageTemplate(templateMessages("openai")[1], question, []) as {
      content: { text: string }[];
    };
    expect(message.content[0].text).toBe(question);
    expect(() => JSON.parse(JSON.stringify(message))).not.toThrow();
  });

  it("leaves placeholders typed in the question literal", () => {
    const message = processUserMessageTemplate(
      templateMessages("openai")[1],
      "{{API_KEY}} {{IMAGE}} {{TEXT}}",
      ["IMG"],
      {
        API_KEY: "sk-secret",
      },
    );
    expect(message).toEqual({
      role: "user",
      content: [
        { type: "text", text: "{{API_KEY}} {{IMAGE}} {{TEXT}}" },
        { type: "image_url", image_url: { url: "data:image/png;base64,IMG" } },
      ],
    });
  });

  it("without a {{TEXT}} message gives the history plus one plain user message", () => {
    const template = [{ role: "system", content: "fixed" }];
    expect(buildDynamicMessages(template, history, "Q", ["IMG"])).toEqual([...history, { role: "user", content: "Q" }]);
  });

  it("keeps template messages after the question in place", () => {
    const template = [
      { role: "user", content: "{{TEXT}}" },
      { role: "assistant", content: "{{MODEL}} ok" },
    ];
    expect(buildDynamicMessages(template, [], "Q", [], { MODEL: "m" })).toEqual([
      { role: "user", content: "Q" },
      { role: "assistant", content: "m ok" },
    ]);
  });
});

describe("getByPath", () => {
  const reply = { results: [{ alternatives: [{ transcript: "hello" }] }], choices: [{ message: { content: "" } }] };
  it.each([
    ["results[0].alternatives[0].transcript", "hello"],
    ["results.0.alternatives.0.transcript", "hello"],
    ["results.channels[0].alternatives[0].transcript", undefined],
    ["choices[0].message.content", ""],
    ["missing.deeper", undefined],
    ["", reply],
  ])("%s", (path, expected) => {
    expect(getByPath(reply, path)).toEqual(expected);
  });
});

describe("getStreamingContent", () => {
  it.each([
    ["chat delta", { choices: [{ delta: { content: "Hel" } }] }, "choices[0].message.content", "Hel"],
    [
      "Anthropic text delta",
      { type: "content_block_delta", delta: { type: "text_delta", text: "lo" } },
      "content[0].text",
      "lo",
    ],
    ["Gemini candidate", { candidates: [{ content: { parts: [{ text: "g" }] } }] }, "x", "g"],
    ["plain text", { text: "t" }, "choices[0].message.content", "t"],
    ["the path itself", { message: { content: [{ text: "c" }] } }, "message.content[0].text", "c"],
    ["empty text", { choices: [{ delta: { content: "" } }] }, "choices[0].message.content", null],
    ["no text", { type: "ping" }, "content[0].text", null],
    [
      "an empty piece beside the whole answer so far",
      { choices: [{ delta: { content: "" }, message: { content: "Hi there" }, finish_reason: "stop" }] },
      "choices[0].message.content",
      null,
    ],
    [
      "Cohere content delta",
      { type: "content-delta", delta: { message: { content: { text: "Hi" } } } },
      "message.content[0].text",
      "Hi",
    ],
  ])("%s", (_name, event, path, expected) => {
    expect(getStreamingContent(event, path)).toBe(expected);
  });
});

describe("blobToBase64", () => {
  it("answers bare Base64", async () => {
    const blob = new Blob([new Uint8Array([0, 1, 2, 250, 251, 252])], { type: "audio/wav" });
    expect(await blobToBase64(blob)).toBe("AAEC+vv8");
  });
});
