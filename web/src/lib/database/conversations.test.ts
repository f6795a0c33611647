import { afterEach, describe, expect, it, vi } from "vitest";
import type { FakeCore } from "@/lib/core/fake";
import { closePage, openFreshPage, ok, type SqlScript } from "./testing/fake-sql";
import type { ChatMessage, Conversation } from "./types";

let fake: FakeCore | undefined;

/** A fresh page (no database handle yet) over a scripted SQL bridge. */
async function openPage(script: SqlScript = {}) {
  const { fake: page, sql } = await openFreshPage(script);
  fake = page;
  const store = await import("./conversations");
  const db = await import("./db");
  return { sql, store, db };
}

afterEach(closePage);

function quiet() {
  return {
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
  };
}

const message = (id: string, role: ChatMessage["role"], timestamp: number, extra: Partial<ChatMessage> = {}) => ({
  id,
  role,
  content: `text of ${id}`,
  timestamp,
  ...extra,
});

const conversation = (messages: ChatMessage[], extra: Partial<Conversation> = {}): Conversation => ({
  id: "conv_1_abc",
  title: "First",
  createdAt: 100,
  updatedAt: 200,
  messages,
  ...extra,
});

const EXISTS = "SELECT id FROM conversations WHERE id = ?";
const IDS_ELSEWHERE = "SELECT id FROM messages WHERE conversation_id <> ? AND id IN (SELECT value FROM json_each(?))";
const INSERT_MESSAGE =
  "INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)";

/** A script in which the conversation exists or not, and other conversations hold the given message ids. */
function existing(exists: boolean, usedElsewhere: string[] = []): SqlScript {
  return {
    select: (query, values) => {
      if (query === EXISTS) return exists ? [{ id: values[0] }] : [];
      if (query === IDS_ELSEWHERE) {
        const asked = JSON.parse(values[1] as string) as string[];
        return asked.filter((id) => usedElsewhere.includes(id)).map((id) => ({ id }));
      }
      return [];
    },
  };
}

describe("saving", () => {
  it("creates a new conversation and its messages in one transaction", async () => {
    const { sql, store } = await openPage(existing(false));
    const files = [{ id: "f", name: "a.png", type: "image/png", base64: "AAAA", size: 3 }];
    const saved = await store.saveConversation(
      conversation([
        message("msg_1_user", "user", 1, { attachedFiles: files }),
        message("msg_2_assistant", "assistant", 2),
      ]),
    );

    expect(sql.statements()).toEqual([
      { op: "select", query: EXISTS, values: ["conv_1_abc"] },
      { op: "select", query: IDS_ELSEWHERE, values: ["conv_1_abc", '["msg_1_user","msg_2_assistant"]'] },
      {
        op: "batch",
        statements: [
          {
            query: "INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
            values: ["conv_1_abc", "First", 100, 200],
          },
          {
            query: INSERT_MESSAGE,
            values: ["msg_1_user", "conv_1_abc", "user", "text of msg_1_user", 1, JSON.stringify(files)],
          },
          {
            query: INSERT_MESSAGE,
            values: ["msg_2_assistant", "conv_1_abc", "assistant", "text of msg_2_assistant", 2, null],
          },
        ],
      },
    ]);
    expect(saved.messages.map((m) => m.id)).toEqual(["msg_1_user", "msg_2_assistant"]);
  });

  it("replaces an existing conversation's title, time and messages in one transaction", async () => {
    const { sql, store } = await openPage(existing(true));
    await store.saveConversation(conversation([message("msg_1_user", "user", 1)], { title: "Renamed" }));

    expect(sql.batches()).toEqual([
      [
        {
          query: "UPDATE conversations SET title = ?, updated_at = ? WHERE id = ?",
          values: ["Renamed", 200, "conv_1_abc"],
        },
        { query: "DELETE FROM messages WHERE conversation_id = ?", values: ["conv_1_abc"] },
        { query: INSERT_MESSAGE, values: ["msg_1_user", "conv_1_abc", "user", "text of msg_1_user", 1, null] },
      ],
    ]);
  });

  it("takes now for missing times and leaves invalid messages out with a warning", async () => {
    const log = quiet();
    vi.spyOn(Date, "now").mockReturnValue(5000);
    const { sql, store } = await openPage(existing(false));
    const bad = { id: "", role: "user", content: "x", timestamp: 1 } as ChatMessage;
    const wrongRole = { id: "m", role: "bot", content: "x", timestamp: 1 } as unknown as ChatMessage;
    const saved = await store.saveConversation(
      conversation([bad, message("msg_1_user", "user", 1), wrongRole], {
        createdAt: 0,
        updatedAt: undefined as unknown as number,
      }),
    );
    const [batch] = sql.batches();
    expect(batch[0].values).toEqual(["conv_1_abc", "First", 5000, 5000]);
    expect(batch).toHaveLength(2);
    expect(saved.messages).toHaveLength(1);
    expect(log.warn).toHaveBeenCalledWith("Skipping invalid message in conversation creation");
  });

  it.each([
    ["no id", { title: "t", messages: [] }],
    ["an empty title", { id: "c", title: "", messages: [] }],
    ["no message list", { id: "c", title: "t" }],
  ])("refuses a conversation with %s", async (_, value) => {
    const log = quiet();
    const { sql, store } = await openPage();
    await expect(store.saveConversation(value as Conversation)).rejects.toThrow("Invalid conversation data");
    expect(sql.statements()).toEqual([]);
    expect(log.error).toHaveBeenCalledWith("Failed to save conversation:", expect.any(Error));
  });

  it("moves repeated message ids on, also past ids that other conversations hold", async () => {
    const { sql, store } = await openPage(existing(false, ["msg_9_assistant"]));
    const saved = await store.saveConversation(
      conversation([
        message("msg_5_user", "user", 5),
        message("msg_5_user", "user", 5),
        message("msg_6_user", "user", 6),
        message("msg_9_assistant", "assistant", 9),
        message("custom", "user", 10),
        message("custom", "user", 11),
      ]),
    );
    const ids = ["msg_5_user", "msg_7_user", "msg_6_user", "msg_10_assistant", "custom", "custom_2"];
    expect(saved.messages.map((m) => m.id)).toEqual(ids);
    expect(
      sql
        .batches()[0]
        .slice(1)
        .map((s) => s.values[0]),
    ).toEqual(ids);
    // The same list gives the same ids at every save.
    const again = await store.saveConversation(conversation(saved.messages));
    expect(again.messages.map((m) => m.id)).toEqual(ids);
  });

  it("a failing statement fails the save and sends nothing to repair: the transaction changed nothing", async () => {
    const log = quiet();
    const script = existing(true);
    script.batch = () => {
      throw "CHECK constraint failed: role";
    };
    const { sql, store } = await openPage(script);
    await expect(store.saveConversation(conversation([message("msg_1_user", "user", 1)]))).rejects.toThrow(
      "CHECK constraint failed: role",
    );
    expect(sql.statements().map((c) => c.op)).toEqual(["select", "select", "batch", "select"]);
    expect(log.error).toHaveBeenCalledWith("Failed to update conversation:", expect.any(Error));
    expect(log.error).toHaveBeenCalledWith("Failed to save conversation:", expect.any(Error));
  });

  it("creating over an id that exists after all fails and touches nothing", async () => {
    quiet();
    const script = existing(false);
    script.select = (query) => {
      if (query === EXISTS) throw "database is locked";
      return [];
    };
    script.batch = () => {
      throw "UNIQUE constraint failed: conversations.id";
    };
    const { sql, store } = await openPage(script);
    await expect(store.saveConversation(conversation([message("msg_1_user", "user", 1)]))).rejects.toThrow(
      "UNIQUE constraint failed: conversations.id",
    );
    expect(sql.batches()).toHaveLength(1);
    expect(sql.statements().some((c) => c.op === "execute")).toBe(false);
  });

  it.each([
    ["with messages (the batch fails)", [message("msg_1_user", "user", 1)]],
    ["without messages (nothing updated)", []],
  ])("updating a conversation that is gone fails with Conversation not found, %s", async (_, messages) => {
    quiet();
    const { store } = await openPage({
      batch: (statements) => {
        if (statements.length > 2) throw "FOREIGN KEY constraint failed";
        return [ok(0), ok(0)];
      },
    });
    await expect(store.updateConversation(conversation(messages))).rejects.toThrow("Conversation not found");
  });

  it("saves of one conversation run one after the other; other conversations do not wait", async () => {
    const order: string[] = [];
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let saved = new Set<string>();
    const { store } = await openPage({
      select: (query, values) => {
        if (query === EXISTS) {
          order.push(`check ${values[0]}`);
          return saved.has(values[0] as string) ? [{ id: values[0] }] : [];
        }
        return [];
      },
      batch: async (statements) => {
        // A create begins with the conversation's insert (id first), an update with its update (id last).
        const id = statements[0].query.startsWith("INSERT") ? statements[0].values[0] : statements[0].values.at(-1);
        order.push(`write ${id}`);
        if (id === "conv_1_abc" && !saved.has(id)) await held;
        saved = new Set([...saved, id as string]);
        return statements.map(() => ok());
      },
    });
    const first = store.saveConversation(conversation([message("msg_1_user", "user", 1)]));
    const second = store.saveConversation(
      conversation([message("msg_1_user", "user", 1), message("msg_2_assistant", "assistant", 2)]),
    );
    const other = store.saveConversation(conversation([], { id: "conv_2_xyz" }));
    await other;
    const ofFirst = () => order.filter((entry) => entry.endsWith("conv_1_abc"));
    // The first save is held in its write; the second has not even looked yet.
    expect(ofFirst()).toEqual(["check conv_1_abc", "write conv_1_abc"]);
    release();
    await Promise.all([first, second]);
    expect(ofFirst()).toEqual(["check conv_1_abc", "write conv_1_abc", "check conv_1_abc", "write conv_1_abc"]);
    await expect(second).resolves.toMatchObject({ messages: [{ id: "msg_1_user" }, { id: "msg_2_assistant" }] });
  });

  it("a failed save does not block the next save of the same conversation", async () => {
    quiet();
    let fail = true;
    const script = existing(false);
    script.batch = (statements) => {
      if (fail) {
        fail = false;
        throw "disk I/O error";
      }
      return statements.map(() => ok());
    };
    const { store } = await openPage(script);
    const first = store.saveConversation(conversation([]));
    const second = store.saveConversation(conversation([]));
    await expect(first).rejects.toThrow("disk I/O error");
    await expect(second).resolves.toMatchObject({ id: "conv_1_abc" });
  });
});

describe("reading", () => {
  const LIST =
    "SELECT c.id, c.title, c.created_at, c.updated_at, m.id AS message_id, m.role, m.content, m.timestamp, m.attached_files " +
    "FROM conversations c LEFT JOIN messages m ON m.conversation_id = c.id " +
    "ORDER BY c.updated_at DESC, c.id, m.timestamp ASC, m.rowid ASC";

  const row = (id: string, updated: number, m?: Partial<Record<string, unknown>>) => ({
    id,
    title: `title ${id}`,
    created_at: 1,
    updated_at: updated,
    message_id: null,
    role: null,
    content: null,
    timestamp: null,
    attached_files: null,
    ...m,
  });

  it("lists every conversation with its messages in one statement without a parameter per conversation", async () => {
    const log = quiet();
    const { sql, store } = await openPage({
      select: () => [
        row("b", 30, { message_id: "m1", role: "user", content: "q", timestamp: 10, attached_files: '[{"id":"f"}]' }),
        row("b", 30, { message_id: "m2", role: "assistant", content: "a", timestamp: 11, attached_files: "not json" }),
        row("a", 20),
        row("c", 10, { message_id: "m3", role: "user", content: "", timestamp: 5, attached_files: "" }),
      ],
    });
    const list = await store.getAllConversations();
    expect(sql.statements()).toEqual([{ op: "select", query: LIST, values: [] }]);
    expect(list.map((c) => c.id)).toEqual(["b", "a", "c"]);
    expect(list[0]).toEqual({
      id: "b",
      title: "title b",
      createdAt: 1,
      updatedAt: 30,
      messages: [
        { id: "m1", role: "user", content: "q", timestamp: 10, attachedFiles: [{ id: "f" }] },
        { id: "m2", role: "assistant", content: "a", timestamp: 11 },
      ],
    });
    expect(list[1].messages).toEqual([]);
    expect(list[2].messages).toEqual([{ id: "m3", role: "user", content: "", timestamp: 5 }]);
    expect(log.error).toHaveBeenCalledWith("Failed to parse JSON:", expect.anything());
  });

  it("an empty database lists nothing after a single statement", async () => {
    const { sql, store } = await openPage();
    await expect(store.getAllConversations()).resolves.toEqual([]);
    expect(sql.statements()).toHaveLength(1);
  });

  it("a failed listing is logged and passed on", async () => {
    const log = quiet();
    const { store } = await openPage({
      select: () => {
        throw "database disk image is malformed";
      },
    });
    await expect(store.getAllConversations()).rejects.toThrow("database disk image is malformed");
    expect(log.error).toHaveBeenCalledWith("Failed to get all conversations:", expect.any(Error));
  });

  it("gets one conversation with its messages in time order", async () => {
    const { sql, store } = await openPage({
      select: (query) =>
        query.startsWith("SELECT * FROM conversations")
          ? [{ id: "a", title: "t", created_at: 1, updated_at: 2 }]
          : [{ id: "m1", role: "user", content: "q", timestamp: 1, attached_files: null }],
    });
    await expect(store.getConversationById("a")).resolves.toEqual({
      id: "a",
      title: "t",
      createdAt: 1,
      updatedAt: 2,
      messages: [{ id: "m1", role: "user", content: "q", timestamp: 1 }],
    });
    expect(sql.statements()).toEqual([
      { op: "select", query: "SELECT * FROM conversations WHERE id = ?", values: ["a"] },
      {
        op: "select",
        query: "SELECT * FROM messages WHERE conversation_id = ? ORDER BY timestamp ASC, rowid ASC",
        values: ["a"],
      },
    ]);
  });

  it("gives nothing for an invalid id, a missing conversation or a failure", async () => {
    const log = quiet();
    let fail = false;
    const { sql, store } = await openPage({
      select: () => {
        if (fail) throw "database is locked";
        return [];
      },
    });
    await expect(store.getConversationById("")).resolves.toBeNull();
    expect(log.error).toHaveBeenCalledWith("Invalid conversation id");
    expect(sql.statements()).toEqual([]);
    await expect(store.getConversationById("a")).resolves.toBeNull();
    fail = true;
    await expect(store.getConversationById("a")).resolves.toBeNull();
    expect(log.error).toHaveBeenCalledWith("Failed to get conversation a:", expect.any(Error));
  });
});

describe("deleting", () => {
  it("deletes one conversation and answers whether a row went", async () => {
    let affected = 1;
    const { sql, store } = await openPage({ execute: () => ok(affected) });
    await expect(store.deleteConversation("a")).resolves.toBe(true);
    affected = 0;
    await expect(store.deleteConversation("a")).resolves.toBe(false);
    expect(sql.statements()[0]).toEqual({
      op: "execute",
      query: "DELETE FROM conversations WHERE id = ?",
      values: ["a"],
    });
  });

  it("deletes several with one bound list in one transaction", async () => {
    const log = quiet();
    const { sql, store } = await openPage({ batch: () => [ok(5), ok(2)] });
    await expect(store.deleteConversations([])).resolves.toBe(false);
    expect(log.error).toHaveBeenCalledWith("No conversation IDs provided");
    await expect(store.deleteConversations(["a", "b"])).resolves.toBe(true);
    expect(sql.batches()).toEqual([
      [
        {
          query: "DELETE FROM messages WHERE conversation_id IN (SELECT value FROM json_each(?))",
          values: ['["a","b"]'],
        },
        { query: "DELETE FROM conversations WHERE id IN (SELECT value FROM json_each(?))", values: ['["a","b"]'] },
      ],
    ]);
  });

  it("empties both tables in one transaction", async () => {
    const { sql, store } = await openPage();
    await store.deleteAllConversations();
    expect(sql.batches()).toEqual([
      [
        { query: "DELETE FROM messages", values: [] },
        { query: "DELETE FROM conversations", values: [] },
      ],
    ]);
  });
});

describe("the database handle", () => {
  it("is loaded once per page, also when asked for twice at once", async () => {
    const { sql, db } = await openPage();
    const [a, b] = await Promise.all([db.getDatabase(), db.getDatabase()]);
    expect(a).toBe(b);
    expect(await db.getDatabase()).toBe(a);
    expect(sql.calls).toEqual([{ op: "load", db: "sqlite:ombrix.db" }]);
  });

  it("reports a failed load and tries again at the next call", async () => {
    const { db } = await openPage();
    let refuse = true;
    fake!.handle("plugin:sql|load", ({ db: name }) => {
      if (refuse) throw "unable to open database file";
      return name;
    });
    await expect(db.getDatabase()).rejects.toThrow("Failed to initialize database: unable to open database file");
    refuse = false;
    await expect(db.getDatabase()).resolves.toMatchObject({ path: "sqlite:ombrix.db" });
  });
});

describe("titles", () => {
  it("trims the text", async () => {
    const { store } = await openPage();
    expect(store.generateConversationTitle("  What is X?\n")).toBe("What is X?");
  });
});
