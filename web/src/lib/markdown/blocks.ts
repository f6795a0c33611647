// Splits Markdown into top-level blocks so that a streamed answer re-renders
// only its last block while it grows. A block ends at a blank line that is
// not inside a fenced code block or a display-math block.
//
// A growing text is split incrementally: `continueSplit` reads only the text
// added since the last split, so following a long answer costs time in
// proportion to what arrived, not to the whole answer.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const MATH = /^ {0,3}\$\$/;

/** Finished blocks are kept in groups of this many; a full group never changes again. */
export const GROUP_SIZE = 64;

export interface BlockSplit {
  /** The text that was split. */
  readonly text: string;
  /** The finished blocks in groups of `GROUP_SIZE`; every group but the last is full and shared with later splits. */
  readonly groups: readonly (readonly string[])[];
  /** The unfinished rest after the last finished block ("" when none). */
  readonly tail: string;
  /** Where the unfinished rest begins. */
  readonly start: number;
  /** Where reading goes on: the beginning of the first line not yet read to its end. */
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

const EMPTY: BlockSplit = { text: "", groups: [], tail: "", start: 0, pos: 0, fence: null, inMath: false };

/**
 * Splits `text`, reusing `previous` when `text` continues the text it was made
 * of: only the lines from the first one it had not read to its end are read.
 */
export function continueSplit(previous: BlockSplit | null, text: string): BlockSplit {
  const base = previous && continues(previous, text) ? previous : EMPTY;
  if (base.text === text && base !== EMPTY) return base;

  const groups = base.groups.slice();
  let open = groups.length > 0 && groups[groups.length - 1].length < GROUP_SIZE ? [...groups.pop()!] : [];
  const push = (block: string) => {
    open.push(block);
    if (open.length === GROUP_SIZE) {
      groups.push(open);
      open = [];
    }
  };

  let { start, pos, fence, inMath } = base;
  // Only complete lines are read: the last one may still grow, and reading
  // resumes at it next time.
  for (let nl = text.indexOf("\n", pos); nl !== -1; nl = text.indexOf("\n", pos)) {
    const line = text.slice(pos, nl);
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
        const block = detached(text, start, pos);
        if (block.trim() !== "") push(block);
        start = nl + 1;
      }
    }
    pos = nl + 1;
  }
  if (open.length > 0) groups.push(open);
  const rest = text.slice(start);
  return { text, groups, tail: rest.trim() === "" ? "" : rest, start, pos, fence, inMath };
}

/** True when `text` begins with everything `split` read to the end of a line. */
function continues(split: BlockSplit, text: string): boolean {
  return text.length >= split.pos && (split.text === text || text.startsWith(split.text.slice(0, split.pos)));
}

/** The blocks of `text`: the finished ones and the unfinished rest. */
export function splitBlocks(text: string): string[] {
  const split = continueSplit(null, text);
  const blocks = split.groups.flat();
  if (split.tail !== "") blocks.push(split.tail);
  return blocks;
}
