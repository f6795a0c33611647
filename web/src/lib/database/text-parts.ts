// Long texts cross to the core in parts. One call carrying megabytes holds up
// both this page (writing the call) and the core's main thread (reading it),
// so a text longer than a part is first sent part by part into a temporary
// table of the database connection, and the statement that stores it joins
// the parts inside the save's own transaction. Until that transaction commits
// no table of the file holds any of the text: a save that fails, or a crash,
// leaves no half-written message. The temporary table lives in memory with
// the connection only.
import type { Database, SqlValue, Statement } from "@/lib/core";

/** The longest text (in UTF-16 units) sent in one call; longer ones go in parts of at most this size. */
export const TEXT_PART_UNITS = 256 * 1024;
/** Parts left behind by a page that went away mid-save are dropped by the next save after this long. */
const STALE_PARTS_MS = 60 * 60 * 1000;

const CREATE_PARTS_SQL =
  "CREATE TEMP TABLE IF NOT EXISTS text_parts (" +
  "token TEXT NOT NULL, seq INTEGER NOT NULL, part TEXT NOT NULL, staged_at INTEGER NOT NULL, " +
  "PRIMARY KEY (token, seq)) WITHOUT ROWID";
const DROP_STALE_PARTS_SQL = "DELETE FROM temp.text_parts WHERE staged_at < ?";
const INSERT_PART_SQL = "INSERT INTO temp.text_parts (token, seq, part, staged_at) VALUES (?, ?, ?, ?)";
/** Drops the parts of the tokens in one bound JSON list. */
export const DROP_PARTS_SQL = "DELETE FROM temp.text_parts WHERE token IN (SELECT value FROM json_each(?))";
// The parts of a token joined in order, or NULL unless all of them are there
// (every column that takes a text is NOT NULL, so the statement then fails).
// The table is kept in (token, seq) order and the parts are read in seq
// order, so they are joined in that order whichever way SQLite reads them.
const JOINED_PARTS_SQL =
  "(SELECT group_concat(part, '') FROM (SELECT part FROM temp.text_parts WHERE token = ? ORDER BY seq) " +
  "HAVING count(*) = ?)";

/** `text` in parts of at most `size` units; a part never ends between the two halves of a surrogate pair. */
export function textParts(text: string, size: number = TEXT_PART_UNITS): string[] {
  if (size < 2) throw new RangeError("a part holds at least two units");
  const parts: string[] = [];
  for (let start = 0; start < text.length;) {
    let end = Math.min(start + size, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    parts.push(text.slice(start, end));
    start = end;
  }
  return parts;
}

function newToken(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** A text as a statement takes it: `sql` (a "?" or an expression) stands where the text goes, bound to `values`. */
export interface BoundText {
  sql: string;
  values: SqlValue[];
}

/**
 * Long texts of one save. `bind` gives a text's place in a statement, sending
 * the parts of a long one first; `finish` is the last statement of the save's
 * batch (it drops the parts with the transaction), and `abandon` drops them
 * when the batch is not run or failed.
 */
export interface TextStage {
  bind(text: string): Promise<BoundText>;
  finish(): Statement[];
  abandon(): Promise<void>;
}

export function stageTexts(db: Database, size: number = TEXT_PART_UNITS): TextStage {
  const tokens: string[] = [];
  let ready: Promise<unknown> | null = null;
  const prepare = () =>
    (ready ??= db.executeBatch([
      { query: CREATE_PARTS_SQL },
      { query: DROP_STALE_PARTS_SQL, values: [Date.now() - STALE_PARTS_MS] },
    ]));
  return {
    async bind(text) {
      if (text.length <= size) return { sql: "?", values: [text] };
      await prepare();
      const token = newToken();
      tokens.push(token);
      const parts = textParts(text, size);
      const now = Date.now();
      // One part at a time: the page draws its frames between them.
      for (const [i, part] of parts.entries()) await db.execute(INSERT_PART_SQL, [token, i + 1, part, now]);
      return { sql: JOINED_PARTS_SQL, values: [token, parts.length] };
    },
    finish: () => (tokens.length > 0 ? [{ query: DROP_PARTS_SQL, values: [JSON.stringify(tokens)] }] : []),
    async abandon() {
      if (tokens.length === 0) return;
      await db.execute(DROP_PARTS_SQL, [JSON.stringify(tokens)]).catch((err: unknown) => {
        console.warn("Failed to drop the parts of an unsaved text:", err);
      });
    },
  };
}

/**
 * Runs `work` with a stage for the long texts of one save; `work` ends its
 * batch with `stage.finish()`. When `work` fails, the parts sent are dropped.
 */
export async function withTextStage<T>(db: Database, work: (stage: TextStage) => Promise<T>): Promise<T> {
  const stage = stageTexts(db);
  try {
    return await work(stage);
  } catch (err) {
    await stage.abandon();
    throw err;
  }
}
