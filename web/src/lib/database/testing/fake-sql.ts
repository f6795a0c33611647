// A scripted SQL bridge for unit tests: records every statement the page sends
// and answers through the test's functions.
import type { QueryResult, SqlValue, Statement } from "@/lib/core";
import { vi } from "vitest";
import type { FakeCore } from "@/lib/core/fake";

export type SqlCall =
  | { op: "load"; db: string }
  | { op: "select" | "execute"; query: string; values: SqlValue[] }
  | { op: "batch"; statements: Required<Statement>[] };

export interface SqlScript {
  select?: (query: string, values: SqlValue[]) => unknown[] | Promise<unknown[]>;
  execute?: (query: string, values: SqlValue[]) => QueryResult | Promise<QueryResult>;
  batch?: (statements: Required<Statement>[]) => QueryResult[] | Promise<QueryResult[]>;
}

export const ok = (rowsAffected = 1, lastInsertId: number | null = null): QueryResult => ({
  rowsAffected,
  lastInsertId,
});

export function installFakeSql(fake: FakeCore, script: SqlScript = {}) {
  const calls: SqlCall[] = [];
  fake.handle("plugin:sql|load", ({ db }) => {
    calls.push({ op: "load", db: db as string });
    return db;
  });
  fake.handle("plugin:sql|select", ({ query, values }) => {
    calls.push({ op: "select", query: query as string, values: values as SqlValue[] });
    return script.select ? script.select(query as string, values as SqlValue[]) : [];
  });
  fake.handle("plugin:sql|execute", ({ query, values }) => {
    calls.push({ op: "execute", query: query as string, values: values as SqlValue[] });
    return script.execute ? script.execute(query as string, values as SqlValue[]) : ok();
  });
  fake.handle("plugin:sql|execute_batch", ({ statements }) => {
    const list = statements as Required<Statement>[];
    calls.push({ op: "batch", statements: list });
    return script.batch ? script.batch(list) : list.map(() => ok());
  });
  return {
    calls,
    /** The calls after the database was loaded. */
    statements: () => calls.filter((c) => c.op !== "load"),
    batches: () => calls.flatMap((c) => (c.op === "batch" ? [c.statements] : [])),
  };
}

let page: FakeCore | undefined;

/**
 * A fresh page: module state reset (no database handle yet), a new fake core
 * and a scripted SQL bridge. Import the modules under test after this.
 */
export async function openFreshPage(script: SqlScript = {}) {
  page?.uninstall();
  vi.resetModules();
  const { installFakeCore } = await import("@/lib/core/fake");
  page = installFakeCore();
  return { fake: page, sql: installFakeSql(page, script) };
}

export function closePage(): void {
  page?.uninstall();
  page = undefined;
}
