// The SQL bridge: one SQLite database, "sqlite:ombrix.db", in the config folder.
import { invoke } from "./invoke";

export type SqlValue = string | number | boolean | null;

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number | null;
}

export interface Statement {
  query: string;
  values?: SqlValue[];
}

export class Database {
  private constructor(readonly path: string) {}

  /** Opens (and migrates, at first use) the database named by `path`. */
  static async load(path: string): Promise<Database> {
    const loaded = await invoke<string>("plugin:sql|load", { db: path });
    return new Database(loaded);
  }

  execute(query: string, values: SqlValue[] = []): Promise<QueryResult> {
    return invoke<QueryResult>("plugin:sql|execute", { db: this.path, query, values });
  }

  select<T = Record<string, unknown>>(query: string, values: SqlValue[] = []): Promise<T[]> {
    return invoke<T[]>("plugin:sql|select", { db: this.path, query, values });
  }

  /** Runs every statement in one transaction: all take effect or none. */
  executeBatch(statements: Statement[]): Promise<QueryResult[]> {
    return invoke<QueryResult[]>("plugin:sql|execute_batch", {
      db: this.path,
      statements: statements.map((s) => ({ query: s.query, values: s.values ?? [] })),
    });
  }
}
