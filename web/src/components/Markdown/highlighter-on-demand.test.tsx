import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, waitFor } from "@testing-library/react";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { markup } from "@/test-support/markup";

// The highlighter's chunk: each load is counted, and it arrives only once the case opens its gate.
const chunk = vi.hoisted(() => ({ loads: 0, gate: Promise.resolve(), open: () => {} }));
vi.mock("@/lib/markdown/highlight", async (importOriginal) => {
  chunk.loads++;
  await chunk.gate;
  return importOriginal();
});

let fake: FakeCore;
beforeEach(() => {
  fake = installFakeCore("main");
  // Each case starts with a renderer and a highlighter that have not loaded.
  vi.resetModules();
  chunk.loads = 0;
  chunk.gate = new Promise<void>((resolve) => (chunk.open = resolve));
});
afterEach(() => {
  chunk.open();
  cleanup();
  fake.uninstall();
});

const pending = (el: HTMLElement) => [...el.querySelectorAll("[data-slot=markdown-pending]")].map((e) => e.textContent);

const CODE = "```python\ndef f(x):\n    return x + 1\n```\n";
const ANSWER = `Some **bold** and $x^2$.\n\n${CODE}\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~~ts\nlet a = 1;\n~~~\n\nThe end.\n`;

describe("the code highlighter", () => {
  it.each([
    [
      "paragraphs, tables and formulas",
      "Some **bold**, `code` and $x_1$.\n\n| a | b |\n|---|---|\n| 1 | $y$ |\n\nEnd.\n",
    ],
    ["code without a language", "```\nplain code\n```\n\n    indented code\n"],
    ["a diagram", "```mermaid\ngraph TD; A-->B\n```\n"],
  ])("is not loaded for an answer of %s", async (_, text) => {
    const { Markdown, preloadMarkdown } = await import("./index");
    await preloadMarkdown();
    const view = render(<Markdown>{text}</Markdown>);
    await waitFor(() => expect(view.container.querySelector("[data-slot=markdown]")).not.toBeNull());
    await waitFor(() => expect(pending(view.container)).toEqual([]));
    expect(chunk.loads).toBe(0);
  });

  it("arriving after an answer's code was rendered, highlights it exactly as when it was there before", async () => {
    const { Markdown, preloadMarkdown } = await import("./index");
    await preloadMarkdown();
    const view = render(<Markdown>{ANSWER}</Markdown>);
    // While the highlighter loads, the code blocks are shown as written and the rest formatted.
    await waitFor(() => expect(pending(view.container)).toEqual([CODE, "~~~ts\nlet a = 1;\n~~~\n"]));
    expect(view.container.querySelector("strong")?.textContent).toBe("bold");
    expect(view.container.querySelector(".katex")).not.toBeNull();
    expect(view.container.querySelector("table")).not.toBeNull();
    expect(chunk.loads).toBe(1);

    chunk.open();
    await waitFor(() => expect(pending(view.container)).toEqual([]));
    expect(view.container.querySelector(".hljs-keyword")?.textContent).toBe("def");
    const later = render(<Markdown>{ANSWER}</Markdown>);
    await waitFor(() => expect(pending(later.container)).toEqual([]));
    expect(markup(view.container)).toBe(markup(later.container));
    expect(chunk.loads).toBe(1);
  });

  it("arriving while a streamed answer's code grows, formats the growing block and the finished ones", async () => {
    const { Markdown, preloadMarkdown } = await import("./index");
    await preloadMarkdown();
    const start = "Intro **one**.\n\n```js\nconst a = 1;\n```\n\nThen:\n\n```js\nlet b";
    const view = render(<Markdown streaming>{start}</Markdown>);
    await waitFor(() => expect(pending(view.container)).toHaveLength(2));
    expect(view.container.textContent).toContain("let b");

    chunk.open();
    await waitFor(() => expect(pending(view.container)).toEqual([]));
    expect([...view.container.querySelectorAll(".hljs-keyword")].map((e) => e.textContent)).toEqual(["const", "let"]);

    const end = start + " = 2;\n```\n\nDone.\n";
    view.rerender(<Markdown streaming={false}>{end}</Markdown>);
    const alone = render(<Markdown>{end}</Markdown>);
    await waitFor(() => {
      expect(view.container.textContent).toContain("Done.");
      expect(pending(view.container)).toEqual([]);
      expect(pending(alone.container)).toEqual([]);
    });
    expect(markup(view.container)).toBe(markup(alone.container));
  });
});
