// The page's one handle on the local database.
import { Database } from "@/lib/core";
import { errorText } from "@/lib/error-text";

export const DB_NAME = "sqlite:ombrix.db";

let handle: Promise<Database> | null = null;

/** The text of a failure: the bridge rejects with plain texts. */
export const errorMessage = (err: unknown): string => errorText(err);

function asError(err: unknown): Error {
  return err instanceof Error ? err : new Error(String(err));
}

/** The database handle, loaded at first use and kept for the page's life; a failed load is tried again next time. */
export function getDatabase(): Promise<Database> {
  handle ??= Database.load(DB_NAME).catch((err) => {
    handle = null;
    throw new Error("Failed to initialize database: " + errorMessage(err));
  });
  return handle;
}

/** Runs `work` on the database; a failure of the bridge becomes an Error carrying its text. */
export async function withDatabase<T>(work: (db: Database) => Promise<T>): Promise<T> {
  const db = await getDatabase();
  try {
    return await work(db);
  } catch (err) {
    throw asError(err);
  }
}
