import { describe, expect, it } from "vitest";
import { conversationToMarkdown, exportFileName } from "./export";

describe("export file name", () => {
  it.each([
    ["Hello, World!", "hello__world_.md"],
    ["abcdefghijKLMNOPQRST", "abcdefghijklmnop.md"],
    ["Ärger über Öl", "_rger__ber__l.md"],
    ["日本語", "___.md"],
    ["😀 hi", "___hi.md"],
    ["../../etc/passwd", "______etc_passwd.md"],
    ["", "conversation.md"],
  ])("%j gives %s", (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });
});

describe("Markdown export", () => {
  const at = (iso: string) => new Date(iso).getTime();
  it("writes the header, a rule and every message with its role", () => {
    const text = conversationToMarkdown({
      id: "c1",
      title: "Plan",
      createdAt: at("2025-03-01T10:00:00"),
      updatedAt: at("2025-03-01T10:05:00"),
      messages: [
        { id: "m1", role: "user", content: "Two\nlines", timestamp: 1 },
        { id: "m2", role: "assistant", content: "Answer", timestamp: 2 },
      ],
    });
    expect(text).toBe(
      [
        "# Plan",
        "",
        `**Created:** ${new Date(at("2025-03-01T10:00:00")).toLocaleString()}`,
        `**Updated:** ${new Date(at("2025-03-01T10:05:00")).toLocaleString()}`,
        "**Messages:** 2",
        "",
        "---",
        "",
        "## USER: Two",
        "lines",
        "",
        "## ASSISTANT: Answer",
      ].join("\n"),
    );
  });

  it("ends with the rule and one empty line when there are no messages", () => {
    const text = conversationToMarkdown({ id: "c", title: "T", createdAt: 0, updatedAt: 0, messages: [] });
    expect(text).toMatch(/\*\*Messages:\*\* 0\n\n---\n\n$/);
  });
});
