import { describe, expect, it } from "vitest";
import { LANGUAGES, MARKDOWN_FORMATTING_INSTRUCTIONS, OMBRIX_DEFAULT_PROMPT, RESPONSE_LENGTHS } from "./constants";

describe("shared texts", () => {
  it("the default prompt is thirteen lines with an empty line between every two and none at the end", () => {
    const lines = OMBRIX_DEFAULT_PROMPT.split("\n\n");
    expect(lines).toHaveLength(13);
    expect(lines.every((l) => l !== "" && !l.includes("\n"))).toBe(true);
    expect(lines[3]).toBe("- Max 4 bullets, each \u2264 8 words");
    expect(lines[0]).toContain("transcript \u2014 small talk");
  });

  it("the formatting rules are six lines with the mermaid fence in the fourth", () => {
    const lines = MARKDOWN_FORMATTING_INSTRUCTIONS.split("\n");
    expect(lines).toHaveLength(6);
    expect(lines[3]).toBe("- Diagrams: Use ```mermaid code blocks.");
    expect(MARKDOWN_FORMATTING_INSTRUCTIONS.endsWith("\n")).toBe(false);
  });

  it("ids are unique and auto is the language without a prompt", () => {
    expect(new Set(LANGUAGES.map((l) => l.id)).size).toBe(36);
    expect(LANGUAGES.filter((l) => l.prompt === "").map((l) => l.id)).toEqual(["auto"]);
    expect(RESPONSE_LENGTHS.map((r) => r.id)).toEqual(["short", "medium", "auto"]);
  });
});
