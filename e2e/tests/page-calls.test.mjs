// Calls between the real page and the core, through the page's own core
// module: member order both ways, characters that cost only themselves,
// credential names, and a large select that holds up no other call.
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

test("object members keep the order they were written in, page to core and back", async () => {
  const got = await app.run(async () => {
    const { core } = window.__ombrixE2E;
    const db = await core.Database.load("sqlite:ombrix.db");
    const [row] = await db.select("SELECT 1 AS z, 2 AS a, 3 AS m, 4 AS a");
    // The core binds an object as its JSON text, which shows the order it received.
    const [echo] = await db.select("SELECT ? AS sent", [{ z: 1, a: 2, m: 3, inner: { y: 1, b: 2 } }]);
    return { keys: Object.keys(row), values: Object.values(row), sent: echo.sent };
  });
  assert.deepEqual(got.keys, ["z", "a", "m"]);
  assert.deepEqual(got.values, [1, 4, 3]);
  assert.equal(got.sent, '{"z":1,"a":2,"m":3,"inner":{"y":1,"b":2}}');
});

test("a lone surrogate in a string becomes U+FFFD and the call goes through", async () => {
  const got = await app.run(async () => {
    const { core } = window.__ombrixE2E;
    const db = await core.Database.load("sqlite:ombrix.db");
    const [row] = await db.select("SELECT ? AS high, ? AS low, ? AS pair", ["x\uD800y", "\uDC00", "\uD83D\uDE00"]);
    await core.credentials.saveItem("e2e-surrogate", "key\uD800");
    const stored = await core.credentials.getItem("e2e-surrogate");
    await core.credentials.removeItem("e2e-surrogate");
    return { ...row, stored };
  });
  assert.equal(got.high, "x\uFFFDy");
  assert.equal(got.low, "\uFFFD");
  assert.equal(got.pair, "\u{1F600}");
  assert.equal(got.stored, "key\uFFFD");
});

test("credential names that are empty or hold NUL are refused", async () => {
  const got = await app.run(async () => {
    const { credentials } = window.__ombrixE2E.core;
    const outcome = (p) =>
      p.then(
        (v) => `answered ${v}`,
        (e) => String(e),
      );
    await credentials.saveItem("e2e-name", "kept");
    const out = {
      emptySave: await outcome(credentials.saveItem("", "v")),
      nulSave: await outcome(credentials.saveItem("e2e-name\u0000x", "other")),
      nulGet: await outcome(credentials.getItem("e2e-name\u0000x")),
      nulRemove: await outcome(credentials.removeItem("e2e-name\u0000x")),
      kept: await credentials.getItem("e2e-name"),
    };
    await credentials.removeItem("e2e-name");
    return out;
  });
  const refused = (op, why) => `invalid args \`name\` for command \`plugin:credentials|${op}\`: ${why}`;
  assert.equal(got.emptySave, refused("save", "a credential name cannot be empty"));
  assert.equal(got.nulSave, refused("save", "a credential name cannot contain a NUL character"));
  assert.equal(got.nulGet, refused("get", "a credential name cannot contain a NUL character"));
  assert.equal(got.nulRemove, refused("remove", "a credential name cannot contain a NUL character"));
  assert.equal(got.kept, "kept");
});

test("other calls keep answering while a select of a million rows runs", async () => {
  // A debug build writes the rows slowly; the limit only guards against a hang.
  await app.cmd("POST", "/timeouts", { script: 180000 });
  const got = await app.run(async () => {
    const { core } = window.__ombrixE2E;
    const db = await core.Database.load("sqlite:ombrix.db");
    let settled = false;
    const big = db
      .select(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) " +
          "SELECT i, 'row ' || i AS label FROM n",
      )
      .finally(() => {
        settled = true;
      });
    let answered = 0;
    while (!settled) {
      const version = await core.invoke("get_app_version");
      if (!settled && typeof version === "string") answered++;
    }
    const rows = await big;
    return { answered, count: rows.length, keys: Object.keys(rows[0]), last: rows[rows.length - 1] };
  });
  assert.ok(got.answered > 0, "no other call was answered while the select ran");
  assert.equal(got.count, 1_000_000);
  assert.deepEqual(got.keys, ["i", "label"]);
  assert.deepEqual(got.last, { i: 1_000_000, label: "row 1000000" });
});

test("a bound value nested far too deep is refused and the core goes on answering", async () => {
  const got = await app.run(async () => {
    const { core } = window.__ombrixE2E;
    const db = await core.Database.load("sqlite:ombrix.db");
    // A hostile page writes the call's text itself: the page's own JSON
    // writer would give up on such a value before sending it.
    const send = (levels) =>
      window.webkit.messageHandlers.invoke
        .postMessage(
          '{"cmd":"plugin:sql|execute","args":{"db":"sqlite:ombrix.db","query":"SELECT ?","values":[' +
            "[".repeat(levels) +
            "]".repeat(levels) +
            "]}}",
        )
        .then(
          () => "answered",
          // The refusal's text arrives written as JSON text.
          (e) => JSON.parse(String(e?.message ?? e)),
        );
    const out = [];
    for (const levels of [30_000, 1_000_000]) {
      const answer = await send(levels);
      const [after] = await db.select("SELECT ? AS n", [levels]);
      out.push({ levels, answer, after: after.n });
    }
    return out;
  });
  const refused =
    "invalid args `values` for command `plugin:sql|execute`: the value nests deeper than 512 levels of arrays and objects";
  assert.deepEqual(got, [
    { levels: 30_000, answer: refused, after: 30_000 },
    { levels: 1_000_000, answer: refused, after: 1_000_000 },
  ]);
});

test("calls sent after a long one are handled after it, in the order sent", async () => {
  const got = await app.run(async () => {
    const { core } = window.__ombrixE2E;
    const db = await core.Database.load("sqlite:ombrix.db");
    await db.execute("CREATE TEMP TABLE IF NOT EXISTS call_order (n INTEGER, size INTEGER)");
    await db.execute("DELETE FROM temp.call_order");
    // Sent one after the other without waiting: a long call between short ones, twice.
    const long = "x".repeat(3 * 1024 * 1024);
    const sent = [];
    for (let n = 0; n < 6; n++)
      sent.push(db.execute("INSERT INTO temp.call_order VALUES (?, length(?))", [n, n % 3 === 1 ? long : "s"]));
    const early = db.select("SELECT COUNT(*) AS c FROM temp.call_order");
    await Promise.all(sent);
    return {
      rows: await db.select("SELECT n, size FROM temp.call_order ORDER BY rowid"),
      countSeenByTheSelect: (await early)[0].c,
    };
  });
  assert.deepEqual(
    got.rows,
    [0, 1, 2, 3, 4, 5].map((n) => ({ n, size: n % 3 === 1 ? 3 * 1024 * 1024 : 1 })),
  );
  assert.equal(got.countSeenByTheSelect, 6);
});
