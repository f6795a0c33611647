import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, waitFor } from "@testing-library/react";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";

// Every text the renderer formats, warm-up samples included.
const formatted = vi.hoisted(() => [] as string[]);
vi.mock("@/lib/markdown/syntax-tree", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/lib/markdown/syntax-tree")>();
  return {
    ...actual,
    markdownToHast: (text: string) => {
      formatted.push(text);
      return actual.markdownToHast(text);
    },
  };
});

let fake: FakeCore;
beforeEach(() => {
  fake = installFakeCore("main");
  formatted.length = 0;
  // Each case starts with a renderer that has neither loaded nor warmed up.
  vi.resetModules();
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

/** Records the elements put straight into the page's body (where the warm-up lays its samples out). */
function watchBody() {
  const added: Node[] = [];
  const observer = new MutationObserver((records) => records.forEach((r) => added.push(...r.addedNodes)));
  observer.observe(document.body, { childList: true });
  return {
    added,
    stop: () => {
      added.push(...observer.takeRecords().flatMap((r) => [...r.addedNodes]));
      observer.disconnect();
    },
  };
}

describe("the renderer's warm-up", () => {
  it("does not run once a text is rendered for real: the text itself pays for the first use", async () => {
    const { Markdown, preloadMarkdown } = await import("./index");
    const view = render(<Markdown>{"Some **bold** text."}</Markdown>);
    const body = watchBody();
    await preloadMarkdown();
    body.stop();

    await waitFor(() => expect(view.container.querySelector("[data-slot=markdown] strong")?.textContent).toBe("bold"));
    expect(formatted).toEqual(["Some **bold** text."]);
    expect(body.added).toEqual([]);
  });

  it("stops between two samples as soon as the renderer is in use, and lays nothing out", async () => {
    const { warmUp } = await import("./MarkdownRenderer");
    const body = watchBody();
    // In use from the moment the second sample has been formatted.
    await warmUp(() => formatted.length >= 2);
    body.stop();

    expect(formatted).toHaveLength(2);
    expect(body.added).toEqual([]);
  });

  it("lays out text with its marks and a table with a formula before it formats the other kinds", async () => {
    const { warmUp } = await import("./MarkdownRenderer");
    const before = document.body.innerHTML;
    const body = watchBody();
    let laidOut: string | null = null;
    // In use from the moment a third sample has been formatted; what was out of sight then is noted.
    await warmUp(() => {
      if (formatted.length < 3) return false;
      laidOut ??= body.added.map((n) => n.textContent).join("");
      return true;
    });
    body.stop();

    expect(formatted).toHaveLength(3);
    expect(laidOut).toContain("bold");
    expect(laidOut).toContain("x");
    expect(laidOut).not.toContain("A heading");
    expect(body.added).toHaveLength(1);
    expect(document.body.innerHTML).toBe(before);
  });
});
