// Test fixture: the page's SQL bridge answered from tables kept in memory, for
// the statements the conversation and prompt store sends.
import type { QueryResult, SqlValue, Statement } from "@/lib/core";
import type { FakeCore } from "@/lib/core/fake";
import type { Conversation } from "@/lib/database";
import {
  DELETE_MESSAGES_BUT_SQL,
  LIST_CONVERSATIONS_SQL,
  SELECT_MESSAGES_BESIDES_SQL,
  SELECT_MESSAGES_SQL,
  UPDATE_CONVERSATION_KEEPING_SQL,
} from "@/lib/database/conversations";

interface ConversationRow {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
}
interface MessageRow {
  id: string;
  conversation_id: string;
  role: string;
  content: string;
  timestamp: number;
  attached_files: string | null;
  rowid: number;
}
interface PromptRow {
  id: number;
  name: string;
  prompt: string;
  created_at: string;
  updated_at: string;
}

export interface MemoryStore {
  conversations: ConversationRow[];
  messages: MessageRow[];
  prompts: PromptRow[];
  statements: string[];
  /** Makes the next statements that start with `prefix` fail with `message`. */
  failOn(prefix: string, message: string): void;
  seed(...list: Conversation[]): void;
}

export function installMemoryStore(fake: FakeCore): MemoryStore {
  let rowid = 0;
  let promptId = 0;
  let clock = 0;
  const failures: [string, string][] = [];
  const store: MemoryStore = {
    conversations: [],
    messages: [],
    prompts: [],
    statements: [],
    failOn(prefix, message) {
      failures.push([prefix, message]);
    },
    seed(...list) {
      for (const c of list) {
        store.conversations.push({ id: c.id, title: c.title, created_at: c.createdAt, updated_at: c.updatedAt });
        for (const m of c.messages)
          store.messages.push({
            id: m.id,
            conversation_id: c.id,
            role: m.role,
            content: m.content,
            timestamp: m.timestamp,
            attached_files: null,
            rowid: ++rowid,
          });
      }
    },
  };
  const check = (query: string) => {
    store.statements.push(query);
    const hit = failures.find(([prefix]) => query.startsWith(prefix));
    if (hit) throw hit[1];
  };
  const ids = (json: SqlValue) => new Set(JSON.parse(String(json)) as string[]);
  const touch = (id: string, time: number) => {
    const c = store.conversations.find((x) => x.id === id);
    if (c) c.updated_at = time;
  };

  function select(query: string, v: SqlValue[]): unknown[] {
    check(query);
    if (query === LIST_CONVERSATIONS_SQL) {
      const convs = [...store.conversations].sort((a, b) => b.updated_at - a.updated_at);
      return convs.flatMap((c): Record<string, unknown>[] => {
        const ms = store.messages
          .filter((m) => m.conversation_id === c.id)
          .sort((a, b) => a.timestamp - b.timestamp || a.rowid - b.rowid);
        if (ms.length === 0)
          return [{ ...c, message_id: null, role: "", content: "", timestamp: 0, attached_files: null }];
        return ms.map((m) => ({
          ...c,
          message_id: m.id,
          role: m.role,
          content: m.content,
          timestamp: m.timestamp,
          attached_files: m.attached_files,
        }));
      });
    }
    if (
      query.startsWith("SELECT id FROM conversations WHERE id = ?") ||
      query.startsWith("SELECT * FROM conversations WHERE id = ?")
    )
      return store.conversations.filter((c) => c.id === v[0]);
    if (query === SELECT_MESSAGES_SQL)
      return store.messages
        .filter((m) => m.conversation_id === v[0])
        .sort((a, b) => a.timestamp - b.timestamp || a.rowid - b.rowid);
    if (query === SELECT_MESSAGES_BESIDES_SQL) {
      const held = ids(v[1]);
      return store.messages
        .filter((m) => m.conversation_id === v[0] && !held.has(m.id))
        .sort((a, b) => a.timestamp - b.timestamp || a.rowid - b.rowid);
    }
    if (query.startsWith("SELECT id FROM messages WHERE conversation_id <> ?")) {
      const wanted = ids(v[1]);
      return store.messages.filter((m) => m.conversation_id !== v[0] && wanted.has(m.id)).map((m) => ({ id: m.id }));
    }
    if (query === "SELECT * FROM system_prompts ORDER BY created_at DESC")
      return [...store.prompts].sort((a, b) => b.created_at.localeCompare(a.created_at) || b.id - a.id);
    if (query === "SELECT * FROM system_prompts WHERE id = ?") return store.prompts.filter((p) => p.id === v[0]);
    throw new Error(`memory store: unknown select ${query}`);
  }

  function execute(query: string, v: SqlValue[]): QueryResult {
    check(query);
    const result = (n: number, last: number | null = null): QueryResult => ({ rowsAffected: n, lastInsertId: last });
    if (query.startsWith("INSERT INTO conversations")) {
      if (store.conversations.some((c) => c.id === v[0])) throw "UNIQUE constraint failed: conversations.id";
      store.conversations.push({
        id: String(v[0]),
        title: String(v[1]),
        created_at: Number(v[2]),
        updated_at: Number(v[3]),
      });
      return result(1);
    }
    if (query === UPDATE_CONVERSATION_KEEPING_SQL) {
      // [conversation, kept ids, how many, title, updated_at, id]: the title is set only
      // when every kept row is still there; otherwise it is NULL, which the table refuses.
      const kept = ids(v[1]);
      const present = store.messages.filter((m) => m.conversation_id === v[0] && kept.has(m.id)).length;
      const c = store.conversations.find((x) => x.id === v[5]);
      if (!c) return result(0);
      if (present !== Number(v[2])) throw "NOT NULL constraint failed: conversations.title";
      c.title = String(v[3]);
      c.updated_at = Number(v[4]);
      return result(1);
    }
    if (query === DELETE_MESSAGES_BUT_SQL) {
      const kept = ids(v[1]);
      const before = store.messages.length;
      store.messages = store.messages.filter((m) => m.conversation_id !== v[0] || kept.has(m.id));
      return result(before - store.messages.length);
    }
    if (query.startsWith("UPDATE conversations SET title = ?")) {
      const c = store.conversations.find((x) => x.id === v[2]);
      if (!c) return result(0);
      c.title = String(v[0]);
      c.updated_at = Number(v[1]);
      return result(1);
    }
    if (query.startsWith("INSERT INTO messages")) {
      store.messages.push({
        id: String(v[0]),
        conversation_id: String(v[1]),
        role: String(v[2]),
        content: String(v[3]),
        timestamp: Number(v[4]),
        attached_files: v[5] === null ? null : String(v[5]),
        rowid: ++rowid,
      });
      touch(String(v[1]), Number(v[4]));
      return result(1);
    }
    if (query === "DELETE FROM messages WHERE conversation_id = ?") {
      const before = store.messages.length;
      store.messages = store.messages.filter((m) => m.conversation_id !== v[0]);
      return result(before - store.messages.length);
    }
    if (query.startsWith("DELETE FROM messages WHERE conversation_id IN")) {
      const gone = ids(v[0]);
      const before = store.messages.length;
      store.messages = store.messages.filter((m) => !gone.has(m.conversation_id));
      return result(before - store.messages.length);
    }
    if (
      query.startsWith("DELETE FROM conversations WHERE id IN") ||
      query === "DELETE FROM conversations WHERE id = ?"
    ) {
      const gone = query.includes("json_each") ? ids(v[0]) : new Set([String(v[0])]);
      const before = store.conversations.length;
      store.conversations = store.conversations.filter((c) => !gone.has(c.id));
      store.messages = store.messages.filter((m) => !gone.has(m.conversation_id));
      return result(before - store.conversations.length);
    }
    if (query.startsWith("INSERT INTO system_prompts")) {
      const stamp = `2025-01-01 10:00:${String(++clock).padStart(2, "0")}`;
      store.prompts.push({
        id: ++promptId,
        name: String(v[0]),
        prompt: String(v[1]),
        created_at: stamp,
        updated_at: stamp,
      });
      return result(1, promptId);
    }
    if (query.startsWith("UPDATE system_prompts SET")) {
      const id = v[v.length - 1];
      const p = store.prompts.find((x) => x.id === id);
      if (!p) return result(0);
      const columns = query.slice("UPDATE system_prompts SET ".length, query.indexOf(" WHERE")).split(", ");
      columns.forEach((col, i) => {
        if (col.startsWith("name")) p.name = String(v[i]);
        if (col.startsWith("prompt")) p.prompt = String(v[i]);
      });
      return result(1);
    }
    if (query === "DELETE FROM system_prompts WHERE id = ?") {
      const before = store.prompts.length;
      store.prompts = store.prompts.filter((p) => p.id !== v[0]);
      return result(before - store.prompts.length);
    }
    throw new Error(`memory store: unknown statement ${query}`);
  }

  fake.handle("plugin:sql|load", ({ db }) => db);
  fake.handle("plugin:sql|select", ({ query, values }) => select(query as string, (values as SqlValue[]) ?? []));
  fake.handle("plugin:sql|execute", ({ query, values }) => execute(query as string, (values as SqlValue[]) ?? []));
  fake.handle("plugin:sql|execute_batch", ({ statements }) => {
    // All or nothing, as one transaction.
    const saved = JSON.stringify([store.conversations, store.messages, store.prompts]);
    try {
      return (statements as Required<Statement>[]).map((s) => execute(s.query, s.values ?? []));
    } catch (err) {
      [store.conversations, store.messages, store.prompts] = JSON.parse(saved);
      throw err;
    }
  });
  return store;
}
