// How a streamed text grew: each appended piece with the text before and after
// it. The JavaScript engine keeps `before + piece` as a pair of strings until
// a character of it is read, and reading one then copies the whole text: at
// every piece of a long answer that is milliseconds, and megabytes for the
// collector. A reader that handled an earlier version of the text takes what
// came since from here instead, and never reads the whole text again.

/** One appended piece. */
interface Step {
  before: string;
  after: string;
  piece: string;
}

export interface GrowthLog {
  readonly steps: Step[];
}

/** The most steps kept; a reader further behind reads the whole text once. */
export const MAX_STEPS = 1024;

/** The growth log of the message being streamed into a list of messages. */
export interface MessageGrowth {
  messageId: string;
  log: GrowthLog;
}

export function createGrowthLog(): GrowthLog {
  return { steps: [] };
}

/** `before` with `piece` appended, noted in `log`. */
export function grow(log: GrowthLog, before: string, piece: string): string {
  const after = before + piece;
  log.steps.push({ before, after, piece });
  if (log.steps.length > MAX_STEPS) log.steps.splice(0, log.steps.length - MAX_STEPS / 2);
  return after;
}

/**
 * The same string: equal lengths first, which settles almost every case
 * without reading a character (the same string object compares at once).
 */
const same = (a: string, b: string) => a.length === b.length && a === b;

/**
 * What was appended to `from` to make `to`, when `log` noted every step
 * between them (`to` and `from` being the very strings it handed out);
 * otherwise null.
 */
export function addedSince(log: GrowthLog, from: string, to: string): string | null {
  if (to.length < from.length) return null;
  const pieces: string[] = [];
  let at = to;
  for (let i = log.steps.length - 1; i >= 0 && !same(at, from); i--) {
    const step = log.steps[i];
    if (!same(step.after, at)) continue;
    pieces.push(step.piece);
    at = step.before;
  }
  return same(at, from) ? pieces.reverse().join("") : null;
}
