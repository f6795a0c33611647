import { afterEach, describe, expect, it } from "vitest";
import { LANGUAGES, MARKDOWN_FORMATTING_INSTRUCTIONS, RESPONSE_LENGTHS } from "@/config/constants";
import { buildEnhancedSystemPrompt } from "./system-prompt";

const lengthPrompt = (id: string) => RESPONSE_LENGTHS.find((r) => r.id === id)!.prompt;
const languagePrompt = (id: string) => LANGUAGES.find((l) => l.id === id)!.prompt;

afterEach(() => localStorage.clear());

describe("buildEnhancedSystemPrompt", () => {
  it.each<[string, string | undefined, object | null, string[]]>([
    ["defaults", "Be kind", null, ["Be kind", lengthPrompt("auto"), MARKDOWN_FORMATTING_INSTRUCTIONS]],
    ["no prompt", undefined, null, [lengthPrompt("auto"), MARKDOWN_FORMATTING_INSTRUCTIONS]],
    ["an empty prompt", "", null, [lengthPrompt("auto"), MARKDOWN_FORMATTING_INSTRUCTIONS]],
    [
      "short answers in Spanish",
      "P",
      { responseLength: "short", language: "spanish", autoScroll: true },
      ["P", lengthPrompt("short"), languagePrompt("spanish"), MARKDOWN_FORMATTING_INSTRUCTIONS],
    ],
    [
      "an unknown length id",
      "P",
      { responseLength: "huge", language: "auto", autoScroll: true },
      ["P", MARKDOWN_FORMATTING_INSTRUCTIONS],
    ],
  ])("%s", (_name, prompt, settings, parts) => {
    if (settings) localStorage.setItem("response_settings", JSON.stringify(settings));
    expect(buildEnhancedSystemPrompt(prompt)).toBe(parts.join(" "));
  });
});
