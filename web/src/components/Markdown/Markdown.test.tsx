import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { continueSplit, GROUP_SIZE, splitBlocks, type BlockSplit } from "@/lib/markdown/blocks";
import { createGrowthLog, grow } from "@/lib/markdown/growth";
import { Markdown, preloadMarkdown } from "./index";
import { markup } from "@/test-support/markup";

// Counts what is formatted, to show that finished blocks are formatted once.
const formatted = vi.hoisted(() => [] as string[]);
// A clock that only formatting moves on, by `cost` ms a block (for tests that replace performance.now).
const clock = vi.hoisted(() => ({ now: 0, cost: 0 }));
vi.mock("@/lib/markdown/syntax-tree", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/lib/markdown/syntax-tree")>();
  return {
    ...actual,
    markdownToHast: (text: string) => {
      formatted.push(text);
      clock.now += clock.cost;
      return actual.markdownToHast(text);
    },
  };
});

let fake: FakeCore;
// The renderer loads lazily; load it once up front so each case waits only for its render.
beforeAll(() => import("./MarkdownRenderer"), 20_000);
beforeEach(() => {
  fake = installFakeCore("main");
  fake.handle("plugin:opener|open_url", () => null);
  fake.handle("plugin:clipboard|write_text", () => null);
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

async function renderMarkdown(text: string) {
  const view = render(<Markdown>{text}</Markdown>);
  await screen.findByText((_, el) => el?.getAttribute("data-slot") === "markdown");
  // Blocks beyond the first render's budget are formatted right after it.
  await waitFor(() => expect(view.container.querySelector("[data-slot=markdown-pending]")).toBeNull());
  return view.container.querySelector("[data-slot=markdown]") as HTMLElement;
}

describe("Markdown of untrusted model output", () => {
  it.each([
    ["a script element", "<script>window.__pwned = 1</script>", "script"],
    ["an image with an error handler", '<img src=x onerror="window.__pwned = 1">', "img"],
    ["an iframe", '<iframe src="https://example.com"></iframe>', "iframe"],
  ])("shows %s as text, never as an element", async (_, text, tag) => {
    const el = await renderMarkdown(text);
    expect(el.querySelector(tag)).toBeNull();
    expect(el.textContent).toContain(text.slice(0, 7));
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it.each([
    ["javascript:alert(1)"],
    ["JaVaScRiPt:alert(1)"],
    ["data:text/html;base64,PHNjcmlwdD4="],
    ["file:///etc/passwd"],
  ])("drops the link address %s", async (href) => {
    const el = await renderMarkdown(`[click](${href})`);
    const a = el.querySelector("a");
    expect(a?.getAttribute("href") ?? null).toBeNull();
    fireEvent.click(a!);
    expect(fake.calls.filter((c) => c.cmd === "plugin:opener|open_url")).toEqual([]);
  });

  it("opens an http link through the opener and never navigates the page", async () => {
    const el = await renderMarkdown("see [docs](https://example.com/a?b=1)");
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    el.querySelector("a")!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(fake.calls.filter((c) => c.cmd === "plugin:opener|open_url").map((c) => c.args)).toEqual([
      { url: "https://example.com/a?b=1" },
    ]);
  });

  it("never loads images", async () => {
    const el = await renderMarkdown("![tracker](https://example.com/t.png)");
    expect(el.querySelector("img")).toBeNull();
    expect(el.textContent).toContain("[tracker]");
  });

  it("renders tables, TeX and highlighted code with their controls", async () => {
    const el = await renderMarkdown(
      "| a | b |\n|---|---|\n| 1 | 2 |\n\nInline $x^2$ and\n\n$$\\frac{1}{2}$$\n\n```python\ndef f(): return 1\n```\n",
    );
    expect(el.querySelectorAll("table td")).toHaveLength(2);
    expect(el.querySelectorAll(".katex").length).toBeGreaterThanOrEqual(2);
    expect(el.querySelector(".hljs-keyword")?.textContent).toBe("def");
    expect(screen.getByLabelText("Download code")).toBeTruthy();
    expect(screen.getByLabelText("Download table")).toBeTruthy();
    fireEvent.click(screen.getAllByLabelText("Copy to clipboard")[1]);
    await screen.findByText((_, e) => e?.tagName === "svg" && e.classList.contains("lucide-check"));
    expect(fake.calls.find((c) => c.cmd === "plugin:clipboard|write_text")?.args).toEqual({
      text: "def f(): return 1",
    });
  });

  it("completes unterminated constructs of a streaming answer", async () => {
    const el = await renderMarkdown("Some **bold text and `code");
    expect(el.querySelector("strong")?.textContent).toContain("bold text");
    expect(el.querySelector("code")?.textContent).toBe("code");
  });
});

// Shapes that froze the page for seconds when formatted: each is shown as its
// text (formulas as their source), never formatted, and never throws.
const HOSTILE: [string, string, string][] = [
  [
    "a TeX array of 200 rows and 100 columns",
    "$$\n\\begin{array}{" +
      "c".repeat(100) +
      "}\n" +
      Array.from({ length: 200 }, (_, r) => Array.from({ length: 100 }, (_, c) => `a_{${r}${c}}`).join(" & ")).join(
        " \\\\\n",
      ) +
      "\n\\end{array}\n$$\n",
    "a_{19999}",
  ],
  ["50,000 opening brackets", "[".repeat(50_000), "[[[["],
  [
    "a table of 5,000 rows",
    "| a | b |\n|---|---|\n" + Array.from({ length: 5000 }, (_, i) => `| ${i} | **b${i}** |\n`).join(""),
    "**b4999**",
  ],
  [
    "20 nested fractions",
    "$$\n" + Array.from({ length: 20 }).reduce<string>((f) => `\\frac{${f}}{y}`, "x") + "\n$$\n",
    "\\frac{\\frac{",
  ],
  ["an inline formula nested 20 deep", "Inline $" + "{".repeat(20) + "x" + "}".repeat(20) + "$ here.", "{{{{x}}}}"],
  ["a single line of 1 MB", "word *em* `c` ".repeat(72_000), "word *em* `c` word"],
  ["a quote nested 5,000 deep", ">".repeat(5000) + " deep", ">>>> deep"],
  ["a list nested 100 deep", Array.from({ length: 100 }, (_, i) => " ".repeat(2 * i) + "- item").join("\n"), "- item"],
];

describe("hostile Markdown", () => {
  it.each(HOSTILE)("shows %s as its text", async (_, text, sample) => {
    const el = await renderMarkdown("Before it.\n\n" + text + "\n\nAfter it, **formatted**.");
    expect(el.textContent).toContain(sample);
    expect(el.querySelector(".katex")).toBeNull();
    expect(
      el.querySelector(
        "table, blockquote blockquote blockquote, ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul ul",
      ),
    ).toBeNull();
    // Nothing scrolls sideways: a displayed formula's source wraps.
    if (text.startsWith("$$")) expect(el.querySelector("pre")).toBeNull();
    // The blocks around it are formatted as usual.
    expect(el.querySelector("strong")?.textContent).toBe("formatted");
  });

  it("shows a hostile block that is still streaming as its text", async () => {
    await preloadMarkdown();
    const text = "Before.\n\n" + "word *em* `c` ".repeat(20_000);
    const view = render(<Markdown streaming>{text.slice(0, 1000)}</Markdown>);
    for (const end of [100_000, 200_000, text.length]) {
      view.rerender(<Markdown streaming>{text.slice(0, end)}</Markdown>);
      await waitFor(() => expect(view.container.textContent).toContain(text.slice(end - 20, end)));
    }
    expect(view.container.querySelector("[data-slot=markdown] em")).toBeNull();
  });
});

describe("a long code block", () => {
  it("is shown with its controls, not highlighted", async () => {
    const code = "const a = 1;\n".repeat(2000);
    const el = await renderMarkdown("```js\n" + code + "```\n");
    expect(el.querySelector("[data-slot=code-block]")?.textContent).toContain("const a = 1;\nconst a = 1;");
    expect(el.querySelector(".hljs-keyword")).toBeNull();
    expect(screen.getByLabelText("Download code")).toBeTruthy();
  });
});

describe("the growing end of a streaming answer", () => {
  it("shows what came since its last formatting as written while formatting it costs much, and formats it in full at the end", async () => {
    await preloadMarkdown();
    const start = "Some **one** and ";
    // Each formatting takes 100 ms; nothing else takes time.
    Object.assign(clock, { now: 0, cost: 100 });
    const spy = vi.spyOn(performance, "now").mockImplementation(() => clock.now);
    try {
      const view = render(<Markdown streaming>{start}</Markdown>);
      expect(view.container.querySelector("strong")?.textContent).toBe("one");
      const seen = formatted.length;
      view.rerender(<Markdown streaming>{start + "**two** and"}</Markdown>);
      await waitFor(() => expect(view.container.textContent).toContain("**two** and"));
      expect(formatted.slice(seen)).toEqual([]);
      expect([...view.container.querySelectorAll("strong")].map((e) => e.textContent)).toEqual(["one"]);
      view.rerender(<Markdown streaming={false}>{start + "**two** and **three**."}</Markdown>);
      expect([...view.container.querySelectorAll("strong")].map((e) => e.textContent)).toEqual(["one", "two", "three"]);
    } finally {
      spy.mockRestore();
      clock.cost = 0;
    }
  });
});

describe("formulas and code within the limits", () => {
  it("are typeset and highlighted as usual", async () => {
    const el = await renderMarkdown(
      "$$\n\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} \\frac{\\frac{1}{2}}{\\sqrt{x^{2}}}\n$$\n\n" +
        "```js\n" +
        "const a = 1;\n".repeat(300) +
        "```\n",
    );
    expect(el.querySelector(".katex-display")).not.toBeNull();
    expect(el.querySelectorAll(".hljs-keyword")).toHaveLength(300);
  });
});

describe("a streamed answer", () => {
  it("formats each finished block once, while it streams and when it ends", async () => {
    const done = "Some **bold** words.\n\n| a | b |\n|---|---|\n| 1 | $x$ |\n\n```js\nlet a = 1;\n```\n\n";
    const view = render(<Markdown>{done + "The la"}</Markdown>);
    for (const text of [done + "The last", done + "The last block", done + "The last block.\n"]) {
      view.rerender(<Markdown>{text}</Markdown>);
      await waitFor(() => expect(view.container.textContent).toContain(text.trim().split(" ").at(-1)));
    }
    await waitFor(() => expect(view.container.querySelector("[data-slot=markdown-pending]")).toBeNull());
    expect(view.container.querySelector("strong")?.textContent).toBe("bold");
    expect(view.container.querySelector(".katex")).not.toBeNull();
    for (const block of splitBlocks(done)) expect(formatted.filter((t) => t === block)).toHaveLength(1);
  });
});

// Answers that cross every kind of block end while they grow.
const GROWING = [
  "Some **bold** and `code`.\n\n| a | b |\n|---|---|\n| 1 | $x^2$ |\n\n```js\nlet a = 1;\n\nlet b = [2];\n```\n\nThe [end](https://example.com).\n",
  "# Title\n\n$$\n\\frac{1}{2}\n\n$$\n\n- one\n- two *em*\n\n\n\n> quoted\n> more\n\n<b>raw</b> after",
];

describe("a streamed answer read through its growth log", () => {
  it.each(GROWING.map((t, i) => [i, t]))(
    "shows answer %i, cut at every position, as a render of that text alone shows it",
    async (_, text) => {
      await preloadMarkdown();
      // Each text shown as it is rendered (as the stream's end is), not in the next render slot.
      const log = createGrowthLog();
      let shown = "";
      const view = render(
        <Markdown streaming={false} growth={log}>
          {shown}
        </Markdown>,
      );
      for (let end = 1; end <= text.length; end++) {
        shown = grow(log, shown, text[end - 1]);
        view.rerender(
          <Markdown streaming={false} growth={log}>
            {shown}
          </Markdown>,
        );
        const alone = render(<Markdown>{text.slice(0, end)}</Markdown>);
        // Blocks a render had no time for (a busy machine) are formatted right after it, in either.
        await waitFor(() => {
          expect(view.container.querySelector("[data-slot=markdown-pending]")).toBeNull();
          expect(alone.container.querySelector("[data-slot=markdown-pending]")).toBeNull();
        });
        expect(markup(view.container)).toBe(markup(alone.container));
        alone.unmount();
      }
    },
  );

  it("parses a finished block once: a piece parses only the block it grows", async () => {
    await preloadMarkdown();
    const before = formatted.length;
    const log = createGrowthLog();
    const done = "Some **bold** words.\n\n| a | b |\n|---|---|\n| 1 | $x$ |\n\n";
    let text = grow(log, "", done + "The");
    const view = render(
      <Markdown streaming={false} growth={log}>
        {text}
      </Markdown>,
    );
    // Blocks a render had no time for are formatted right after it (a busy machine).
    const settled = () =>
      waitFor(() => expect(view.container.querySelector("[data-slot=markdown-pending]")).toBeNull());
    await settled();
    for (const piece of [" last", " block", ".\n\nAnd", " more"]) {
      const seen = formatted.length;
      text = grow(log, text, piece);
      view.rerender(
        <Markdown streaming={false} growth={log}>
          {text}
        </Markdown>,
      );
      await settled();
      const tail = splitBlocks(text).at(-1)!;
      // The block the piece grew, and the one it finished when it began another.
      expect(formatted.slice(seen).filter((t) => t !== tail)).toEqual(
        piece.includes("\n\n") ? ["The last block.\n"] : [],
      );
      expect(formatted.slice(seen)).toContain(tail);
    }
    for (const block of splitBlocks(done)) expect(formatted.slice(before).filter((t) => t === block)).toHaveLength(1);
    expect(view.container.textContent).toContain("And more");
  });
});

describe("a burst of blocks", () => {
  it("is formatted by later slices, while the next piece's render formats only what is new in it", async () => {
    await preloadMarkdown(); // renders at once, not through Suspense
    const burst = Array.from({ length: 6 }, (_, i) => `Block **${i}**.\n\n`).join("");
    // The burst's render runs out of time after one block (each reading of the
    // clock is 10 ms later); the next render has all the time it wants.
    let now = 0;
    const clock = vi.spyOn(performance, "now").mockImplementation(() => (now += 10));
    const view = render(<Markdown>{burst}</Markdown>);
    expect(view.container.querySelector("[data-slot=markdown-pending]")).not.toBeNull();
    const seen = formatted.length;
    clock.mockImplementation(() => now);
    view.rerender(<Markdown>{burst + "The **end**."}</Markdown>);
    clock.mockRestore();
    expect(formatted.slice(seen)).toEqual(["The **end**."]);
    await waitFor(() => expect(view.container.querySelector("[data-slot=markdown-pending]")).toBeNull());
    expect([...view.container.querySelectorAll("strong")].map((el) => el.textContent)).toEqual([
      "0",
      "1",
      "2",
      "3",
      "4",
      "5",
      "end",
    ]);
    for (const block of splitBlocks(burst)) expect(formatted.filter((t) => t === block)).toHaveLength(1);
  });
});

describe("a renderer loaded beforehand", () => {
  it("leaves nothing of its warm-up in the page, and renders an answer formatted on its first render", async () => {
    const before = document.body.innerHTML;
    await preloadMarkdown();
    expect(document.body.innerHTML).toBe(before);
    const view = render(<Markdown>{"Some **bold** text."}</Markdown>);
    expect(view.container.querySelector("[data-slot=markdown] strong")?.textContent).toBe("bold");
  });
});

describe("the warm-up", () => {
  it("runs once however often it is asked for, formats every kind of block, shows nothing and leaves nothing", async () => {
    // A fresh module: earlier cases have warmed the renderer already.
    vi.resetModules();
    const fresh = await import("./index");
    const errors = vi.spyOn(console, "error");
    const added: Element[] = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) if (n instanceof Element) added.push(n);
    });
    observer.observe(document.body, { childList: true });
    const before = document.body.innerHTML;
    const seen = formatted.length;

    // As while a question is typed: asked for at each key.
    const first = fresh.preloadMarkdown();
    void fresh.preloadMarkdown();
    await first;
    await fresh.preloadMarkdown();
    observer.disconnect();

    const warmed = formatted.slice(seen);
    for (const kind of [/^#+ /, /^- /, /^\|/, /^\$\$/, /^```\w+/])
      expect(warmed.filter((t) => kind.test(t))).toHaveLength(1);
    expect(added).toHaveLength(1);
    expect(added[0].getAttribute("aria-hidden")).toBe("true");
    expect((added[0] as HTMLElement).style.visibility).toBe("hidden");
    expect(document.body.innerHTML).toBe(before);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe("splitBlocks", () => {
  it.each([
    ["a\n\nb", ["a\n", "b"]],
    ["```\nx\n\ny\n```\n\nz", ["```\nx\n\ny\n```\n", "z"]],
    ["$$\na\n\nb\n$$\n\nc", ["$$\na\n\nb\n$$\n", "c"]],
    ["$$x$$\n\nc", ["$$x$$\n", "c"]],
    ["one\n\n\n\ntwo\n", ["one\n", "two\n"]],
    ["```\nunterminated\n\nstill code", ["```\nunterminated\n\nstill code"]],
    ["a\n \t\r\nb", ["a\n", "b"]],
    ["a\n\u00a0\nb", ["a\n", "b"]],
    ["```\nx\n\t```\ny\n\n```\n\nz", ["```\nx\n\t```\ny\n\n```\n", "z"]],
    ["$$\na\n\nb $$ \n\nc", ["$$\na\n\nb $$ \n", "c"]],
    ["   ```\ncode\n\n   ```\n\nd", ["   ```\ncode\n\n   ```\n", "d"]],
    ["    ```\nnot a fence\n\ne", ["    ```\nnot a fence\n", "e"]],
    ["$$\nx\u00a0$$\u00a0\n\nf", ["$$\nx\u00a0$$\u00a0\n", "f"]],
    ["~~~\n```\n\n~~~\n\ng", ["~~~\n```\n\n~~~\n", "g"]],
  ])("%j", (text, blocks) => {
    expect(splitBlocks(text)).toEqual(blocks);
  });
});

describe("continueSplit", () => {
  const blocks = (split: BlockSplit) => [...split.groups.flat(), ...(split.tail ? [split.tail] : [])];
  const kinds = [
    (i: number) => `Paragraph ${i}\nwith two lines.\n\n`,
    (i: number) => "```\ncode " + i + "\n\nstill code\n```\n\n",
    (i: number) => `$$\nx_${i}\n\ny\n$$\n\n`,
    (i: number) => `| a | b |\n|---|---|\n| ${i} | 2 |\n\n\n`,
  ];
  const text = Array.from({ length: 3 * GROUP_SIZE }, (_, i) => kinds[i % kinds.length](i)).join("");

  it("splits a text growing piece by piece as it splits the whole text, keeping full groups", () => {
    let split: BlockSplit | null = null;
    let firstGroup: readonly string[] | undefined;
    for (let end = 0; end <= text.length; end += 7) {
      split = continueSplit(split, text.slice(0, end));
      expect(blocks(split)).toEqual(splitBlocks(text.slice(0, end)));
      firstGroup ??= split.groups.find((g) => g.length === GROUP_SIZE);
    }
    split = continueSplit(split, text);
    expect(blocks(split)).toEqual(splitBlocks(text));
    expect(split.groups[0]).toBe(firstGroup);
  });

  it("starts over when the text does not continue the one split before", () => {
    const before = continueSplit(null, text);
    const other = "Another answer.\n\nWith two blocks.";
    expect(blocks(continueSplit(before, other))).toEqual(["Another answer.\n", "With two blocks."]);
  });
});
