// Splits Markdown into top-level blocks so that a streamed answer re-renders
// only its last block while it grows. A block ends at a blank line that is
// not inside a fenced code block or a display-math block.
//
// A growing text is split incrementally: only the unfinished rest after the
// last finished block and what was appended to it are read, so following a
// long answer costs time in proportion to what arrived, not to the whole
// answer. `appendSplit` is handed what was appended (see growth.ts) and never
// reads the text before it; `continueSplit` finds out by comparing the texts.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const MATH = /^ {0,3}\$\$/;

/** Finished blocks are kept in groups of this many; a full group never changes again. */
export const GROUP_SIZE = 64;

export interface BlockSplit {
  /** The text that was split. It is kept as it came and not read again while it grows by appended pieces. */
  readonly text: string;
  /** The finished blocks in groups of `GROUP_SIZE`; every group but the last is full and shared with later splits. */
  readonly groups: readonly (readonly string[])[];
  /** The unfinished rest after the last finished block ("" when none). */
  readonly tail: string;
  /** The text after the last finished block, blank lines included: what reading goes on in. */
  readonly rest: string;
  /** Where reading goes on in `rest`: the beginning of the first line not yet read to its end. */
  readonly pos: number;
  /** The opening fence of the code block `pos` is in, or null. */
  readonly fence: string | null;
  /** Whether `pos` is inside a display-math block. */
  readonly inMath: boolean;
}

/**
 * A copy of `text.slice(start, end)` that does not share `text`'s memory.
 * JavaScript engines make a slice of a long string a view into it, and a
 * streamed answer's text is a new string at every piece: blocks kept as views
 * would keep every version of the answer alive, gigabytes for a long one,
 * and the collector would stall the page for seconds.
 */
function detached(text: string, start: number, end: number): string {
  return (text.slice(start, end) + " ").slice(0, -1);
}

const EMPTY: BlockSplit = { text: "", groups: [], tail: "", rest: "", pos: 0, fence: null, inMath: false };
const NOT_BLANK = /\S/;

/**
 * Splits `text`, reusing `previous` when `text` continues the text it was made
 * of: only the lines from the first one it had not read to its end are read.
 * Checking that it continues reads the text once; a text known to be the
 * previous one with `added` appended is split by `appendSplit` without that.
 */
export function continueSplit(previous: BlockSplit | null, text: string): BlockSplit {
  if (previous === null || !continues(previous, text)) return scan(EMPTY, text, text);
  if (previous.text === text) return previous;
  // The unfinished rest is read again from the text: its last line may have changed.
  const restStart = previous.text.length - previous.rest.length;
  return scan(previous, detached(text, restStart, text.length), text);
}

/**
 * Splits `text`, which is the text `previous` was made of with `added`
 * appended. Reads only the unfinished rest and `added`, never the text before
 * them, so following a growing answer costs time in proportion to what came.
 */
export function appendSplit(previous: BlockSplit, added: string, text: string): BlockSplit {
  if (added === "") return previous.text === text ? previous : { ...previous, text };
  return scan(previous, previous.rest + added, text);
}

/** Goes on reading `base` in `rest`, the text after its last finished block, now as `text` has it. */
function scan(base: BlockSplit, rest: string, text: string): BlockSplit {
  const groups = base.groups.slice();
  let open = groups.length > 0 && groups[groups.length - 1].length < GROUP_SIZE ? [...groups.pop()!] : [];
  const push = (block: string) => {
    open.push(block);
    if (open.length === GROUP_SIZE) {
      groups.push(open);
      open = [];
    }
  };

  let start = 0;
  let { pos, fence, inMath } = base;
  // Only complete lines are read: the last one may still grow, and reading
  // resumes at it next time.
  for (let nl = rest.indexOf("\n", pos); nl !== -1; nl = rest.indexOf("\n", pos)) {
    const line = rest.slice(pos, nl);
    if (fence !== null) {
      const m = FENCE.exec(line);
      if (m && m[1][0] === fence[0] && m[1].length >= fence.length && line.trim() === m[1]) fence = null;
    } else if (inMath) {
      if (line.trimEnd().endsWith("$$")) inMath = false;
    } else {
      const m = FENCE.exec(line);
      if (m) fence = m[1];
      else if (MATH.test(line)) inMath = !(line.trim().length > 2 && line.trimEnd().endsWith("$$"));
      else if (line.trim() === "" && nl > start) {
        const block = detached(rest, start, pos);
        if (NOT_BLANK.test(block)) push(block);
        start = nl + 1;
      }
    }
    pos = nl + 1;
  }
  if (open.length > 0) groups.push(open);
  if (start > 0) {
    rest = detached(rest, start, rest.length);
    pos -= start;
  }
  return { text, groups, tail: NOT_BLANK.test(rest) ? rest : "", rest, pos, fence, inMath };
}

/** True when `text` begins with everything `split` read to the end of a line. */
function continues(split: BlockSplit, text: string): boolean {
  const read = split.text.length - split.rest.length + split.pos;
  return text.length >= read && (split.text === text || text.startsWith(split.text.slice(0, read)));
}

/** The blocks of `text`: the finished ones and the unfinished rest. */
export function splitBlocks(text: string): string[] {
  const split = continueSplit(null, text);
  const blocks = split.groups.flat();
  if (split.tail !== "") blocks.push(split.tail);
  return blocks;
}
