import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Statement } from "@/lib/core";
import { closePage, openFreshPage, type SqlScript } from "./testing/fake-sql";

async function openPage(script: SqlScript = {}) {
  const { sql } = await openFreshPage(script);
  const { migrateLocalStorageToSQLite } = await import("./legacy-migration");
  return { sql, migrate: migrateLocalStorageToSQLite };
}

let log: { error: ReturnType<typeof vi.spyOn>; warn: ReturnType<typeof vi.spyOn> };
beforeEach(() => {
  localStorage.clear();
  log = {
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
  };
  vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(closePage);

const MARKER = "chat_history_migrated_to_sqlite";
const HISTORY = "chat_history";

const legacy = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  title: `title ${id}`,
  createdAt: 10,
  updatedAt: 20,
  messages: [
    { id: `${id}_q`, role: "user", content: "question", timestamp: 11 },
    { id: `${id}_a`, role: "assistant", content: "answer", timestamp: 12, attachedFiles: [{ id: "f" }] },
  ],
  ...extra,
});

describe("moving the legacy history", () => {
  it.each([
    ["the marker is set", { [MARKER]: "true", [HISTORY]: "[1]" }, { success: true, migratedCount: 0 }],
    ["there is no history", {}, { success: true, migratedCount: 0 }],
    ["the history is an empty list", { [HISTORY]: "[]" }, { success: true, migratedCount: 0 }],
    ["the history is not a list", { [HISTORY]: '{"a":1}' }, { success: true, migratedCount: 0 }],
    [
      "the history is not JSON",
      { [HISTORY]: "[{" },
      { success: false, migratedCount: 0, error: "Failed to parse localStorage data" },
    ],
  ])("moves nothing when %s, and sets the marker", async (_, stored, outcome) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    const { sql, migrate } = await openPage();
    await expect(migrate()).resolves.toEqual(outcome);
    expect(sql.statements()).toEqual([]);
    expect(localStorage.getItem(MARKER)).toBe("true");
  });

  it("moves each conversation in one transaction and then removes the history", async () => {
    localStorage.setItem(HISTORY, JSON.stringify([legacy("c1")]));
    const { sql, migrate } = await openPage();
    await expect(migrate()).resolves.toEqual({ success: true, migratedCount: 1 });
    expect(sql.batches()).toEqual<Required<Statement>[][]>([
      [
        {
          query: "INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
          values: ["c1", "title c1", 10, 20],
        },
        {
          query: expect.stringMatching(/^INSERT INTO messages /),
          values: ["c1_q", "c1", "user", "question", 11, null],
        },
        {
          query: expect.stringMatching(/^INSERT INTO messages /),
          values: ["c1_a", "c1", "assistant", "answer", 12, '[{"id":"f"}]'],
        },
      ],
    ]);
    expect(localStorage.getItem(HISTORY)).toBeNull();
    expect(localStorage.getItem(MARKER)).toBe("true");
  });

  it("one valid and one untitled conversation: the valid one moves, the history stays", async () => {
    localStorage.setItem(HISTORY, JSON.stringify([legacy("c1"), legacy("c2", { title: "" })]));
    const { sql, migrate } = await openPage();
    await expect(migrate()).resolves.toEqual({
      success: true,
      migratedCount: 1,
      error: "1 conversations failed to migrate",
    });
    expect(sql.batches()).toHaveLength(1);
    expect(localStorage.getItem(HISTORY)).not.toBeNull();
    expect(localStorage.getItem(MARKER)).toBe("true");
  });

  it("skips a conversation the database already holds without counting it as failed", async () => {
    localStorage.setItem(HISTORY, JSON.stringify([legacy("c1")]));
    const { sql, migrate } = await openPage({
      select: (query) =>
        query.startsWith("SELECT * FROM conversations") ? [{ id: "c1", title: "t", created_at: 1, updated_at: 1 }] : [],
    });
    await expect(migrate()).resolves.toEqual({ success: true, migratedCount: 0 });
    expect(sql.batches()).toEqual([]);
    expect(log.warn).toHaveBeenCalledWith("Conversation c1 already exists, skipping");
    expect(localStorage.getItem(HISTORY)).toBeNull();
  });

  it("a conversation whose transaction fails counts as failed and leaves nothing behind", async () => {
    const bad = legacy("c2", {
      messages: [
        { id: "x", role: "robot", content: "?" },
        { id: "y", role: "user" },
      ],
    });
    localStorage.setItem(HISTORY, JSON.stringify([bad]));
    const { sql, migrate } = await openPage({
      batch: () => {
        throw "CHECK constraint failed: role IN ('user', 'assistant', 'system')";
      },
    });
    await expect(migrate()).resolves.toEqual({
      success: false,
      migratedCount: 0,
      error: "1 conversations failed to migrate",
    });
    // The message without content was left out; nothing else was sent to clean up.
    expect(sql.batches()[0].map((s) => s.values[0])).toEqual(["c2", "x"]);
    expect(sql.statements().filter((c) => c.op === "execute")).toEqual([]);
    expect(localStorage.getItem(HISTORY)).not.toBeNull();
  });

  it.each<[string, SqlScript]>([
    [
      "its transaction fails",
      {
        batch: () => {
          throw "database is locked";
        },
      },
    ],
    [
      "the database cannot be read",
      {
        select: () => {
          throw "disk I/O error";
        },
      },
    ],
  ])("a conversation not moved because %s is moved at the next start", async (_, failing) => {
    localStorage.setItem(HISTORY, JSON.stringify([legacy("c1"), legacy("c2")]));
    const first = await (await openPage(failing)).migrate();
    expect(first.error).toBeDefined();
    expect(localStorage.getItem(MARKER)).toBeNull();
    expect(localStorage.getItem(HISTORY)).not.toBeNull();

    // The next start, with a database that works.
    const { sql, migrate } = await openPage();
    await expect(migrate()).resolves.toEqual({ success: true, migratedCount: 2 });
    expect(sql.batches().map((b) => b[0].values[0])).toEqual(["c1", "c2"]);
    expect(localStorage.getItem(MARKER)).toBe("true");
    expect(localStorage.getItem(HISTORY)).toBeNull();
  });
});
