// Writes the class lists the overlay bar merges at its start and in its first
// answer, with what tailwind-merge makes of them, to lib/merged-classes.ts (see
// there), and fails while that table differs. After changing the classes of
// the bar or of its answer panel (or updating tailwind-merge):
//   npx vitest run src/pages/app/merged-classes.test.tsx --update
import { createRef } from "react";
import { expect, it, vi } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { twMerge } from "tailwind-merge";
import { preloadMarkdown } from "@/components/Markdown";
import type { Completion } from "@/hooks/useCompletion";
import { installAppCore, sent } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";
import { GROUP_SIZE } from "@/lib/markdown/blocks";
import { App } from "./App";
import { AnswerPanel } from "./components/AnswerPanel";

const joined = vi.hoisted(() => new Set<string>());
vi.mock("clsx", async (original) => {
  const m = await original<typeof import("clsx")>();
  return {
    ...m,
    clsx: (...args: Parameters<typeof m.clsx>) => {
      const classes = m.clsx(...args);
      joined.add(classes);
      return classes;
    },
  };
});

const ANSWER =
  "An answer with **bold**, `code` and a [link](https://example.com).\n\n| a | b |\n|---|---|\n| 1 | $x$ |\n\n```js\nlet x = 1;\n```\n";

/** Long enough to be rendered in several groups of blocks. */
const LONG_ANSWER = Array.from({ length: GROUP_SIZE + 2 }, (_, i) => `Paragraph ${i} with **bold** text.`).join("\n\n");

/** How many texts the answer panel shows through the Markdown renderer: the answer and, in conversation mode, the earlier messages. */
function markdownTexts(c: Partial<Completion>): number {
  const history = c.conversationHistory ?? [];
  const older = c.isLoading ? history.length : history.length - 1;
  return (c.response ? 1 : 0) + (c.keepEngaged && history.length > 1 ? older : 0);
}

/** The answer panel's states in a conversation's first answers: streaming, done, conversation mode. */
function answerStates(): Partial<Completion>[] {
  const messages = [
    { id: "1", role: "user", content: "q", timestamp: 1 },
    { id: "2", role: "assistant", content: ANSWER, timestamp: 2 },
    { id: "3", role: "user", content: "q", timestamp: 3 },
    { id: "4", role: "assistant", content: ANSWER, timestamp: 4 },
  ] as Completion["conversationHistory"];
  return [
    { isLoading: true, response: "", conversationHistory: [] },
    { isLoading: true, response: ANSWER, conversationHistory: [] },
    { isLoading: false, response: LONG_ANSWER, conversationHistory: [] },
    { isLoading: false, response: ANSWER, conversationHistory: messages },
    { isLoading: false, response: ANSWER, conversationHistory: messages, keepEngaged: true },
  ];
}

it("the bar's start and first answers merge their class lists from the table made beforehand", async () => {
  localStorage.clear();
  const fake = installAppCore("main");
  try {
    await renderWithApp(<App />);
    // The bar has been drawn and has sized its window and registered its shortcuts.
    await waitFor(() => {
      expect(sent(fake, "set_window_height")).not.toHaveLength(0);
      expect(sent(fake, "update_shortcuts")).not.toHaveLength(0);
    });
    cleanup();
    // The renderer is in before the first answer (the question field preloads it).
    await preloadMarkdown();
    for (const state of answerStates()) {
      const completion = {
        isPopoverOpen: true,
        error: null,
        keepEngaged: false,
        inputRef: createRef(),
        scrollAreaRef: createRef(),
        ...state,
      } as unknown as Completion;
      render(<AnswerPanel completion={completion} anchor={createRef()} belowWarning={false} />);
      const panel = await screen.findByTestId("answer-panel");
      // Every text of the panel is in and formatted.
      await waitFor(() => {
        expect(panel.querySelectorAll(".markdown")).toHaveLength(markdownTexts(state));
        expect(panel.querySelector("[data-slot=markdown-pending]")).toBeNull();
      });
      cleanup();
    }
  } finally {
    cleanup();
    fake.uninstall();
  }
  const rows = [...joined].sort().map((c) => `  [${JSON.stringify(c)}, ${JSON.stringify(twMerge(c))}],`);
  const table = [
    "// The class lists the overlay bar merges while it starts and in its first answers,",
    "// merged beforehand: cn (lib/utils.ts) finds them here, so neither the idle bar",
    "// nor a first answer calls tailwind-merge, whose first call builds its table of",
    "// every Tailwind utility (about 2 MiB the page then keeps, and 10-30 ms).",
    "// Written by pages/app/merged-classes.test.tsx; do not edit.",
    "export const MERGED_CLASSES: ReadonlyMap<string, string> = new Map([",
    ...rows,
    "]);",
    "",
  ].join("\n");
  await expect(table).toMatchFileSnapshot("../../lib/merged-classes.ts");
});
