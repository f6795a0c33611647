// The code highlighter (highlight.js with its common grammars) is a large part
// of the Markdown renderer and most answers hold no code to highlight, so it is
// loaded apart, on the first block that needs it. Until then such a block is
// not formatted: the renderer shows it as written, as it does any block whose
// turn has not come.
import type { Root } from "hast";
import { HIGHLIGHT_LIMIT } from "./limits";

/**
 * A fence with an info string: the only way a block gets code in a language
 * to highlight (the info's first word names it). Diagrams are never
 * highlighted. It may also match where no code block is (a triple-backtick
 * code span, say): such a block merely waits for the highlighter too.
 */
const FENCE_WITH_LANGUAGE = /(?:`{3,}|~{3,})[ \t]*(?!mermaid(?:\s|$))[^\s`~]/m;

let highlight: ((tree: Root) => void) | null = null;
let loading: Promise<void> | null = null;

/**
 * Loads the highlighter once; resolves when blocks can be formatted with it.
 * Should it fail to load, code is shown without highlighting.
 */
export function loadHighlighter(): Promise<void> {
  return (loading ??= import("./highlight").then(
    (m) => {
      highlight = m.highlighter();
    },
    (err) => {
      console.error("Failed to load the code highlighter:", err);
      highlight = () => {};
    },
  ));
}

export const highlighterLoaded = (): boolean => highlight !== null;

/** Whether `markdown` may hold code to highlight. */
export function mayHoldCode(markdown: string): boolean {
  return markdown.length <= HIGHLIGHT_LIMIT && FENCE_WITH_LANGUAGE.test(markdown);
}

/** Highlights the code of `tree` (made from `markdown`) in place, once the highlighter has loaded. */
export function highlightCode(tree: Root, markdown: string): void {
  if (highlight !== null && mayHoldCode(markdown)) highlight(tree);
}
