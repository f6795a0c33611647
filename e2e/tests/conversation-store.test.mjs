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

// Answers of every size read back as they were written: texts longer than one
// call's part cross in parts, so the sizes around a part and characters of
// two, three and four UTF-8 bytes (a surrogate pair in the page) at the part
// boundaries are the cases that could break.
test("answers of every size read back identical, through the listing and the conversation", async () => {
  const results = await app.run(async () => {
    const { database, core } = window.__ombrixE2E;
    const part = database.TEXT_PART_UNITS;
    const mixed = (units) => {
      let s = "";
      const unit = "aé€😀 line\n";
      while (s.length < units) s += unit.repeat(Math.min(4096, Math.ceil((units - s.length) / unit.length)));
      // Never cut a surrogate pair at the end.
      s = s.slice(0, units);
      return /[\ud800-\udbff]$/.test(s) ? s.slice(0, -1) + "z" : s;
    };
    const cases = {
      "0 B": "",
      "1 B": "x",
      "a pair across the first boundary": "a".repeat(part - 1) + "😀" + "b".repeat(10),
      "a pair ending the first part": "a".repeat(part - 2) + "😀" + "b",
      "two- and three-byte characters across boundaries": "é€".repeat(part + 3),
      "exactly one part": "a".repeat(part),
      "one part and one unit": "a".repeat(part) + "€",
      "10 MB": mixed(10 * 1024 * 1024),
    };
    const db = await core.Database.load("sqlite:ombrix.db");
    const out = [];
    let t = 1_700_100_000_000;
    for (const [name, text] of Object.entries(cases)) {
      t += 10;
      const id = `conv_size_${t}`;
      const files = [{ id: "f", name: "a.png", type: "image/png", base64: "QUJD".repeat(part / 2), size: 3 }];
      await database.saveConversation({
        id,
        title: name,
        createdAt: t,
        updatedAt: t,
        messages: [
          { id: `msg_${t}_user`, role: "user", content: "question", timestamp: t, attachedFiles: files },
          { id: `msg_${t + 1}_assistant`, role: "assistant", content: text, timestamp: t + 1 },
        ],
      });
      const one = await database.getConversationById(id);
      const listed = (await database.getAllConversations()).find((c) => c.id === id);
      const [row] = await db.select(
        "SELECT content, typeof(content) AS type, length(CAST(content AS BLOB)) AS bytes FROM messages WHERE id = ?",
        [`msg_${t + 1}_assistant`],
      );
      out.push({
        name,
        units: text.length,
        fromConversation: one?.messages[1]?.content === text,
        fromListing: listed?.messages[1]?.content === text,
        // The file itself, read without the store's own reader.
        stored: row?.content === text,
        files: JSON.stringify(one?.messages[0]?.attachedFiles) === JSON.stringify(files),
        type: row?.type,
        bytes: row?.bytes,
        utf8Bytes: new TextEncoder().encode(text).length,
      });
    }
    const [{ n }] = await db.select("SELECT COUNT(*) AS n FROM temp.text_parts");
    return { out, partsLeft: n };
  });
  for (const r of results.out) {
    assert.deepEqual(
      {
        name: r.name,
        stored: r.stored,
        fromConversation: r.fromConversation,
        fromListing: r.fromListing,
        files: r.files,
        type: r.type,
      },
      { name: r.name, stored: true, fromConversation: true, fromListing: true, files: true, type: "text" },
    );
    assert.equal(r.bytes, r.utf8Bytes, `${r.name}: stored bytes`);
  }
  assert.equal(results.partsLeft, 0);
});

test("a save of a long answer that fails at its end leaves neither the answer nor its parts", async () => {
  const after = await app.run(async () => {
    const { database, core } = window.__ombrixE2E;
    const long = "long answer ".repeat(database.TEXT_PART_UNITS / 4);
    const t = 1_700_200_000_000;
    const first = {
      id: "conv_long_fail",
      title: "before",
      createdAt: t,
      updatedAt: t,
      messages: [{ id: `msg_${t}_user`, role: "user", content: "q", timestamp: t }],
    };
    await database.saveConversation(first);
    const db = await core.Database.load("sqlite:ombrix.db");
    // The last statement of the save is refused, after every part has been sent.
    await db.execute(
      "CREATE TEMP TRIGGER refuse_last BEFORE INSERT ON messages WHEN NEW.content = 'last' " +
        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
    );
    let error = null;
    try {
      await database.saveConversation({
        ...first,
        title: "after",
        messages: [
          ...first.messages,
          { id: `msg_${t + 1}_assistant`, role: "assistant", content: long, timestamp: t + 1 },
          { id: `msg_${t + 2}_user`, role: "user", content: "last", timestamp: t + 2 },
        ],
      });
    } catch (e) {
      error = String(e);
    }
    await db.execute("DROP TRIGGER temp.refuse_last");
    const [{ n }] = await db.select("SELECT COUNT(*) AS n FROM temp.text_parts");
    const conv = await database.getConversationById(first.id);
    return { error, conv, partsLeft: n, parts: Math.ceil(long.length / database.TEXT_PART_UNITS) };
  });
  assert.ok(after.parts > 1, "the answer crosses in parts");
  assert.match(after.error, /refused/);
  assert.equal(after.conv.title, "before");
  assert.deepEqual(
    after.conv.messages.map((m) => m.content),
    ["q"],
  );
  assert.equal(after.partsLeft, 0);
});

test("reading a conversation besides the messages a page holds gives only the others, in order", async () => {
  const got = await app.run(
    async (c) => {
      const { database } = window.__ombrixE2E;
      await database.saveConversation(c);
      const held = [c.messages[0].id, c.messages[2].id];
      return {
        besides: await database.getConversationBesides(c.id, held),
        none: await database.getConversationBesides(c.id, []),
        missing: await database.getConversationBesides("conv_not_there", held),
      };
    },
    conversation("conv_besides", ["q1", "a1", "q2", "a2"], 1_700_300_000_000),
  );
  assert.equal(got.besides.title, "Conversation conv_besides");
  assert.deepEqual(
    got.besides.messages.map((m) => m.content),
    ["a1", "a2"],
  );
  assert.deepEqual(
    got.none.messages.map((m) => m.content),
    ["q1", "a1", "q2", "a2"],
  );
  assert.equal(got.missing, null);
});

// A later save of a conversation this page saved leaves the rows of its
// unchanged leading messages in place; what it stores must be what a save of
// the whole list stores, also when another window removed one of those rows.
test("a later save keeps unchanged rows in place and stores the same as a whole save", async () => {
  const got = await app.run(async () => {
    const { database, core } = window.__ombrixE2E;
    const db = await core.Database.load("sqlite:ombrix.db");
    const long = "ä€😀 long answer\n".repeat(database.TEXT_PART_UNITS / 8);
    const t = 1_700_400_000_000;
    const m = (i, role, content) => ({ id: `msg_${t + i}_${role}`, role, content, timestamp: t + i });
    const base = { id: "conv_keep", title: "Kept", createdAt: t, updatedAt: t };
    const rows = () =>
      db.select("SELECT rowid AS r, id FROM messages WHERE conversation_id = ? ORDER BY timestamp, rowid", [base.id]);
    const read = async () => {
      const c = await database.getConversationById(base.id);
      return {
        title: c.title,
        updatedAt: c.updatedAt,
        messages: c.messages.map((x) => [x.id, x.content === long ? "LONG" : x.content]),
      };
    };
    const first = [m(0, "user", "q1"), m(1, "assistant", long)];
    await database.saveConversation({ ...base, messages: first });
    const before = await rows();
    // A row of another conversation after them: rows written again would get new rowids.
    await database.saveConversation({
      id: "conv_keep_other",
      title: "Other",
      createdAt: t,
      updatedAt: t,
      messages: [{ id: "msg_keep_other_user", role: "user", content: "other", timestamp: t }],
    });
    const second = [...first, m(2, "user", "q2"), m(3, "assistant", "a2")];
    await database.saveConversation({ ...base, title: "Renamed", updatedAt: t + 50, messages: second });
    const afterSecond = { rows: await rows(), conv: await read() };
    // Nothing new: the conversation's time is its last message's, as when every row is written.
    await database.saveConversation({ ...base, title: "Renamed", updatedAt: t + 60, messages: second });
    const unchanged = await read();
    // Another window removes the long answer's row; the next save brings it back.
    await db.execute("DELETE FROM messages WHERE id = ?", [first[1].id]);
    const third = [...second, m(4, "user", "q3")];
    await database.saveConversation({ ...base, title: "Renamed", updatedAt: t + 70, messages: third });
    return { before, afterSecond, unchanged, afterThird: await read() };
  });
  const t = 1_700_400_000_000;
  const ids = (n) => ["user", "assistant", "user", "assistant", "user"].slice(0, n).map((r, i) => `msg_${t + i}_${r}`);
  assert.deepEqual(got.afterSecond.rows.slice(0, 2), got.before, "the first two rows stay where they were");
  assert.deepEqual(got.afterSecond.conv, {
    title: "Renamed",
    updatedAt: t + 3,
    messages: [
      [ids(4)[0], "q1"],
      [ids(4)[1], "LONG"],
      [ids(4)[2], "q2"],
      [ids(4)[3], "a2"],
    ],
  });
  assert.deepEqual(got.unchanged, got.afterSecond.conv);
  assert.deepEqual(got.afterThird.messages, [...got.afterSecond.conv.messages, [ids(5)[4], "q3"]]);
  assert.equal(got.afterThird.updatedAt, t + 4);
});
