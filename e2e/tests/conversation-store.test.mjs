// The conversation store of the front end against the real SQL bridge and
// SQLite file of the app.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, openProbe } from "../lib/webdriver.mjs";

let app;
before(async () => {
  app = await startApp();
  await openProbe(app);
});
after(async () => {
  await app?.close();
});

const conversation = (id, texts, t0 = 1_700_000_000_000) => ({
  id,
  title: `Conversation ${id}`,
  createdAt: t0,
  updatedAt: t0,
  messages: texts.map((content, i) => ({
    id: `msg_${t0 + i}_${i % 2 ? "assistant" : "user"}`,
    role: i % 2 ? "assistant" : "user",
    content,
    timestamp: t0 + i,
  })),
});

test("a second save replaces the messages of a conversation", async () => {
  const first = conversation("conv_a", ["hello", "hi there"]);
  const second = {
    ...first,
    messages: [
      ...first.messages,
      { id: "msg_1700000000002_user", role: "user", content: "again", timestamp: 1_700_000_000_002 },
    ],
  };
  const got = await app.run(
    async (a, b) => {
      const db = window.__ombrixE2E.database;
      await db.saveConversation(a);
      await db.saveConversation(b);
      return db.getConversationById(a.id);
    },
    first,
    second,
  );
  assert.deepEqual(
    got.messages.map((m) => m.content),
    ["hello", "hi there", "again"],
  );
  assert.equal(got.updatedAt, 1_700_000_000_002); // set by the schema's trigger
});

test("a save that fails midway changes nothing", async () => {
  const good = conversation("conv_b", ["one", "two"], 1_700_000_100_000);
  const bad = {
    ...good,
    title: "changed",
    messages: [
      ...good.messages,
      { id: "msg_1700000100005_user", role: "user", content: "boom", timestamp: 1_700_000_100_005 },
    ],
  };
  const after = await app.run(
    async (a, b) => {
      const { database, core } = window.__ombrixE2E;
      await database.saveConversation(a);
      // A fault in the middle of the save: the last insert is refused.
      const db = await core.Database.load("sqlite:ombrix.db");
      await db.execute(
        "CREATE TEMP TRIGGER refuse_boom BEFORE INSERT ON messages WHEN NEW.content = 'boom' " +
          "BEGIN SELECT RAISE(ABORT, 'refused'); END",
      );
      let error = null;
      try {
        await database.saveConversation(b);
      } catch (e) {
        error = String(e);
      }
      await db.execute("DROP TRIGGER temp.refuse_boom");
      return { error, conv: await database.getConversationById(a.id) };
    },
    good,
    bad,
  );
  assert.match(after.error, /refused/);
  assert.equal(after.conv.title, "Conversation conv_b");
  assert.deepEqual(
    after.conv.messages.map((m) => m.content),
    ["one", "two"],
  );
});

test("deleting a conversation removes its messages by cascade", async () => {
  const rows = await app.run(
    async (c) => {
      const { database, core } = window.__ombrixE2E;
      await database.saveConversation(c);
      await database.deleteConversation(c.id);
      const db = await core.Database.load("sqlite:ombrix.db");
      return db.select("SELECT COUNT(*) AS n FROM messages WHERE conversation_id = ?", [c.id]);
    },
    conversation("conv_c", ["x", "y", "z"]) /* same ids as conv_a: moved on */,
  );
  assert.equal(rows[0].n, 0);
});

test("the legacy history moves one valid conversation and skips an untitled one", async () => {
  const result = await app.run(
    async (valid, untitled) => {
      const { database } = window.__ombrixE2E;
      localStorage.removeItem("chat_history_migrated_to_sqlite");
      localStorage.setItem("chat_history", JSON.stringify([valid, untitled]));
      const r = await database.migrateLocalStorageToSQLite();
      return {
        r,
        moved: await database.getConversationById(valid.id),
        skipped: await database.getConversationById(untitled.id),
        marked: localStorage.getItem("chat_history_migrated_to_sqlite"),
      };
    },
    conversation("legacy_ok", ["old question", "old answer"]),
    { ...conversation("legacy_untitled", ["q"]), title: "" },
  );
  assert.equal(result.moved?.messages.length, 2);
  assert.equal(result.skipped, null);
  assert.equal(result.marked, "true");
});
