// Splits Markdown into top-level blocks so that a streamed answer re-renders
// only its last block while it grows. A block ends at a blank line that is
// not inside a fenced code block or a display-math block.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const MATH = /^ {0,3}\$\$/;

export function splitBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let fence: string | null = null;
  let inMath = false;
  let pos = 0;
  while (pos <= text.length) {
    const nl = text.indexOf("\n", pos);
    const end = nl === -1 ? text.length : nl;
    const line = text.slice(pos, end);
    if (fence !== null) {
      const m = FENCE.exec(line);
      if (m && m[1][0] === fence[0] && m[1].length >= fence.length && line.trim() === m[1]) fence = null;
    } else if (inMath) {
      if (line.trimEnd().endsWith("$$")) inMath = false;
    } else {
      const m = FENCE.exec(line);
      if (m) fence = m[1];
      else if (MATH.test(line)) inMath = !(line.trim().length > 2 && line.trimEnd().endsWith("$$"));
      else if (line.trim() === "" && end > start) {
        const block = text.slice(start, pos);
        if (block.trim() !== "") blocks.push(block);
        start = end + 1;
      }
    }
    if (nl === -1) break;
    pos = nl + 1;
  }
  const rest = text.slice(start);
  if (rest.trim() !== "") blocks.push(rest);
  return blocks;
}
