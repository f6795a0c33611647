// How much one block of an answer may ask of the formatter. Parsing a block
// cannot be interrupted, and its cost grows faster than its length for some
// shapes (long runs of brackets or emphasis marks, deep quotes, huge tables),
// so a block beyond these limits is shown as the text it is. The checks are
// one pass over the block, cheaper than any parse.

/** Longest block formatted as Markdown. */
export const MAX_BLOCK_CHARS = 5_000;
/** Most lines in a block formatted as Markdown (a table's rows, say). */
export const MAX_BLOCK_LINES = 120;
/** Most inline marks (brackets, emphasis, code, math, escapes, angle brackets) in a block formatted as Markdown. */
export const MAX_INLINE_MARKS = 500;
/** Deepest nesting of quotes and list items. */
export const MAX_NESTING = 24;
/** Code longer than this is shown without highlighting. */
export const HIGHLIGHT_LIMIT = MAX_BLOCK_CHARS;

/** Longest TeX source typeset; longer formulas are shown as their source. */
export const MAX_TEX_CHARS = 2_000;
/** Deepest nesting of groups ({…}, \left…\right, environments) in a formula typeset. */
export const MAX_TEX_DEPTH = 8;
/** Most cells (& and \\) in a formula typeset. */
export const MAX_TEX_CELLS = 400;
/** KaTeX's own bounds: macro expansions, and the largest size (em) a formula may ask for. */
export const KATEX_MAX_EXPAND = 500;
export const KATEX_MAX_SIZE = 20;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/** The code of marks counted by MAX_INLINE_MARKS. */
const MARKS = new Set([..."[]*_`$\\<>!~"].map((c) => c.charCodeAt(0)));
const SPACE = 32;
const NEWLINE = 10;
const TAB = 9;

export interface FencedCode {
  /** The first word of the fence's info string ("" for none). */
  language: string;
  /** The lines between the fences (to the end when the closing fence has not come yet). */
  code: string;
}

/** The code of `block` when it is one fenced code block and nothing else, or null. */
export function fencedCode(block: string): FencedCode | null {
  const open = FENCE.exec(block);
  if (!open) return null;
  const firstBreak = block.indexOf("\n");
  if (firstBreak === -1) return { language: block.slice(open[0].length).trim().split(/\s/)[0] ?? "", code: "" };
  const info = block.slice(open[0].length, firstBreak).trim();
  const fence = open[1];
  const lines = block.slice(firstBreak + 1).split("\n");
  const close = lines.findIndex((l) => {
    const m = FENCE.exec(l);
    return m !== null && m[1][0] === fence[0] && m[1].length >= fence.length && l.trim() === m[1];
  });
  if (close !== -1 && lines.slice(close + 1).some((l) => l.trim() !== "")) return null;
  const body = close === -1 ? lines : lines.slice(0, close);
  const code = body.join("\n").replace(/\n$/, "");
  return { language: info.split(/\s/)[0] ?? "", code };
}

/**
 * How a block is shown: formatted as Markdown; as a code block of its own
 * (fenced code beyond the Markdown limits: the parse is skipped, and so is
 * the highlighting); or as the text it is, when formatting it could cost more
 * than a frame or two.
 */
export function formatKind(block: string): "markdown" | "code" | "plain" {
  if (FENCE.test(block) && fencedCode(block)) return block.length > MAX_BLOCK_CHARS ? "code" : "markdown";
  return beyondFormatLimits(block) ? "plain" : "markdown";
}

/** True when `block` is beyond what is formatted as Markdown. */
export function beyondFormatLimits(block: string): boolean {
  if (block.length > MAX_BLOCK_CHARS) return true;
  let lines = 1;
  let marks = 0;
  let lineStart = true;
  let depth = 0;
  for (let i = 0; i < block.length; i++) {
    const c = block.charCodeAt(i);
    if (c === NEWLINE) {
      if (++lines > MAX_BLOCK_LINES) return true;
      lineStart = true;
      depth = 0;
      continue;
    }
    if (lineStart) {
      // The line's container prefix: quote marks, list markers, indentation.
      if (c === SPACE || c === TAB) {
        depth += c === TAB ? 1 : 0.5;
      } else if (c === 62 /* > */) {
        depth++;
      } else if (
        (c === 45 || c === 42 || c === 43) /* - * + */ &&
        (block.charCodeAt(i + 1) === SPACE || block.charCodeAt(i + 1) === TAB)
      ) {
        depth++;
      } else {
        lineStart = false;
      }
      if (depth > MAX_NESTING) return true;
      if (lineStart) continue;
    }
    if (MARKS.has(c) && ++marks > MAX_INLINE_MARKS) return true;
  }
  return false;
}

/** True when typesetting the TeX source `tex` could cost too much: show its source instead. */
export function beyondTexLimits(tex: string): boolean {
  if (tex.length > MAX_TEX_CHARS) return true;
  let depth = 0;
  let cells = 0;
  for (let i = 0; i < tex.length; i++) {
    const c = tex[i];
    if (c === "{") {
      if (++depth > MAX_TEX_DEPTH) return true;
    } else if (c === "}") {
      depth = Math.max(0, depth - 1);
    } else if (c === "&") {
      if (++cells > MAX_TEX_CELLS) return true;
    } else if (c === "\\") {
      const next = tex[i + 1];
      if (next === "\\") {
        if (++cells > MAX_TEX_CELLS) return true;
      } else if (tex.startsWith("left", i + 1) || tex.startsWith("begin", i + 1)) {
        if (++depth > MAX_TEX_DEPTH) return true;
      } else if (tex.startsWith("right", i + 1) || tex.startsWith("end", i + 1)) {
        depth = Math.max(0, depth - 1);
      }
      i++; // an escaped character is not a group mark
    }
  }
  return false;
}
