import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  addCustomAiProvider,
  addCustomSttProvider,
  getCustomAiProviders,
  getCustomSttProviders,
  removeCustomAiProvider,
  removeCustomSttProvider,
  setCustomAiProviders,
  validateAndProcessCurlProviders,
} from "./custom-providers";

const AI_KEY = "curl_custom_ai_providers";
const STT_KEY = "curl_custom_speech_providers";
const aiFields = {
  name: "Mine",
  curl: "curl https://h/v1/chat/completions -H 'Authorization: Bearer {{API_KEY}}' -d '{}'",
  streaming: true,
  responseContentPath: "choices[0].message.content",
  apiFormat: "openai" as const,
};

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe("custom-provider stores", () => {
  it("adds, lists and removes AI providers with generated ids", () => {
    const added = addCustomAiProvider(aiFields)!;
    expect(added.id).toMatch(/^custom-\d+-[0-9a-z]{1,9}$/);
    expect(added).toMatchObject({ ...aiFields, isCustom: true });
    expect(getCustomAiProviders()).toEqual([added]);
    expect(removeCustomAiProvider("nope")).toBe(false);
    expect(removeCustomAiProvider(added.id)).toBe(true);
    expect(getCustomAiProviders()).toEqual([]);
  });

  it("gives speech-to-text providers custom-stt- ids", () => {
    const added = addCustomSttProvider({
      name: "S",
      curl: "curl http://h",
      streaming: false,
      responseContentPath: "text",
    })!;
    expect(added.id).toMatch(/^custom-stt-\d+$/);
    expect(getCustomSttProviders()).toEqual([added]);
    expect(removeCustomSttProvider(added.id)).toBe(true);
  });

  it("keeps only well-formed stored entries", () => {
    localStorage.setItem(
      AI_KEY,
      JSON.stringify([
        { id: "a", isCustom: true, curl: "curl http://h" },
        { id: "b", isCustom: true, curl: 5 },
        { id: "c", curl: "curl http://h" },
        { isCustom: true, curl: "curl http://h" },
        "junk",
      ]),
    );
    localStorage.setItem(
      STT_KEY,
      JSON.stringify([
        { id: "s", isCustom: true },
        { id: "t", isCustom: false },
      ]),
    );
    expect(getCustomAiProviders().map((p) => p.id)).toEqual(["a"]);
    expect(getCustomSttProviders().map((p) => p.id)).toEqual(["s"]);
  });

  it("answers an empty list for unreadable text and logs it", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem(AI_KEY, "{not json");
    expect(getCustomAiProviders()).toEqual([]);
    expect(error).toHaveBeenCalledWith("Error retrieving custom AI providers:", expect.anything());
  });

  it("answers null when storage refuses the new list", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(addCustomAiProvider(aiFields)).toBeNull();
    expect(error).toHaveBeenCalledWith("Error adding custom AI provider:", expect.any(Error));
    setCustomAiProviders([]);
    expect(error).toHaveBeenCalledWith("Error setting custom AI providers:", expect.any(Error));
  });
});

describe("validateAndProcessCurlProviders", () => {
  it("offers only entries whose template parses, each marked custom", () => {
    const text = JSON.stringify([
      { id: "ok", curl: "curl http://h" },
      { id: "no-url", curl: "curl -X POST" },
      { id: "not-text", curl: 42 },
      null,
    ]);
    expect(validateAndProcessCurlProviders(text, "AI")).toEqual([{ id: "ok", curl: "curl http://h", isCustom: true }]);
  });

  it("renames the old AUDIO_BASE64 placeholder for speech-to-text providers only", () => {
    const text = JSON.stringify([{ id: "s", curl: 'curl http://h -d \'{"a": "{{AUDIO_BASE64}}"}\'' }]);
    expect(validateAndProcessCurlProviders(text, "STT")[0].curl).toBe('curl http://h -d \'{"a": "{{AUDIO}}"}\'');
    expect(validateAndProcessCurlProviders(text, "AI")[0].curl).toContain("AUDIO_BASE64");
  });

  it("gives an empty list for text that is not a list", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(validateAndProcessCurlProviders("{}", "AI")).toEqual([]);
    expect(validateAndProcessCurlProviders(null, "AI")).toEqual([]);
    expect(validateAndProcessCurlProviders("nope", "STT")).toEqual([]);
    expect(warn).toHaveBeenCalledWith("Failed to parse custom STT providers", expect.any(SyntaxError));
  });
});
