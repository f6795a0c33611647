// How an answer in the bar ends against providers that end it in their own
// ways: a provider that goes silent (the wait shortened through the test
// build's seam), a stream that ends with a finish_reason and no "[DONE]", a
// stream cut before either, and a refused key with the provider's JSON error.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";
import { startAIServer, textOf } from "../lib/ai-server.mjs";
import { addProviders, loopbackProvider, setProviderSilence } from "../lib/providers.mjs";
import { painted, shootOverlay } from "../lib/screen.mjs";

/** The shortened silence limit of this test (the product waits 60 s). */
const SILENCE_MS = 1500;

let app;
let server;
let providers;
/** Open replies of the silent provider, ended when the test closes. */
const held = [];
/** The questions whose connections the app has closed. */
const closed = new Set();

const chunk = (object, choice) =>
  `data: ${JSON.stringify({ id: "c-1", object, model: "m1", choices: [{ index: 0, ...choice }] })}\n\n`;
const SSE = { "content-type": "text/event-stream", "access-control-allow-origin": "*" };

/** What the loopback provider does, chosen by the last user message. */
async function reply(res, { messages }) {
  const question = textOf(messages.at(-1).content);
  // Each reply ends its connection when the app gives up: nothing is left open.
  res.on("close", () => closed.add(question));
  if (question.includes("silent from the start")) {
    held.push(res);
    return;
  }
  if (question.includes("silent midway")) {
    res.writeHead(200, SSE);
    res.write(chunk("chat.completion.chunk", { delta: { content: "Thinking about it" }, finish_reason: null }));
    held.push(res);
    return;
  }
  if (question.includes("finish without done")) {
    // Perplexity's shape: "chat.completion" chunks carrying the text so far, a last one with finish_reason, no [DONE].
    res.writeHead(200, SSE);
    let sofar = "";
    for (const piece of ["Finished ", "without ", "**DONE**."]) {
      sofar += piece;
      res.write(
        chunk("chat.completion", {
          delta: { role: "assistant", content: piece },
          message: { role: "assistant", content: sofar },
          finish_reason: null,
        }),
      );
      await new Promise((r) => setTimeout(r, 20));
    }
    res.end(
      chunk("chat.completion", {
        delta: { role: "assistant", content: "" },
        message: { role: "assistant", content: sofar },
        finish_reason: "stop",
      }),
    );
    return;
  }
  if (question.includes("cut before the end")) {
    res.writeHead(200, SSE);
    res.end(chunk("chat.completion.chunk", { delta: { content: "Half an ans" }, finish_reason: null }));
    return;
  }
  if (question.includes("refused key")) {
    res.writeHead(401, { "content-type": "application/json", "access-control-allow-origin": "*" });
    res.end(
      JSON.stringify({
        error: {
          message:
            "Incorrect API key provided: sk-mo***key. You can find your API key at https://platform.example/account/api-keys.",
          type: "invalid_request_error",
          param: null,
          code: "invalid_api_key",
        },
      }),
    );
    return;
  }
  res.writeHead(500, SSE).end();
}

before(async () => {
  server = await startAIServer(reply);
  app = await startApp();
  providers = await addProviders(app, [loopbackProvider("ai", "E2E Loopback", server.port)]);
  await setProviderSilence(app, SILENCE_MS);
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await app.waitFor(() => !!document.querySelector("input[aria-label=Question]"));
  await painted(app);
});

after(async () => {
  for (const res of held) res.destroy();
  server?.close();
  await app?.close();
  providers?.remove();
});

async function ask(text) {
  await app.waitFor(() => !document.querySelector("input[aria-label=Question]").disabled);
  await app.run(() => document.querySelector("input[aria-label=Question]").focus());
  await app.type("input[aria-label=Question]", `${text}\uE007`);
}

async function pollFor(check, timeout = 15000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error("pollFor timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function countConversations() {
  const rows = await app.invoke("plugin:sql|select", {
    db: "sqlite:ombrix.db",
    query: "SELECT COUNT(*) AS n FROM conversations",
    values: [],
  });
  return rows[0].n;
}

async function clearPanel() {
  await app.run(() => document.querySelector('[aria-label="Clear conversation"]')?.click());
  await app.waitFor(() => !document.querySelector("[data-testid=answer-panel]"));
}

const alertText = async () => {
  await app.waitFor(() => !!document.querySelector("[role=alert]"));
  return app.run(() => document.querySelector("[role=alert]").textContent);
};

for (const [name, question, kept, shot] of [
  ["before the reply's head", "silent from the start please", "", "silent-before-head"],
  ["between two pieces", "silent midway please", "Thinking about it", "silent-midway"],
]) {
  test(`a provider silent ${name} ends the answer with a readable error and nothing is saved`, async () => {
    const before = await countConversations();
    const asked = Date.now();
    await ask(question);
    await app.waitFor(() =>
      document.querySelector("[data-testid=answer-panel]")?.textContent.includes("Generating response"),
    );
    assert.equal(await alertText(), "Error: The provider sent nothing for 1.5 s");
    assert.ok(Date.now() - asked >= SILENCE_MS, "ended before the limit");
    const shown = await app.run(() => document.querySelector("[data-testid=answer-panel]").textContent);
    if (kept) assert.ok(shown.includes(kept), `the text that came is kept: ${shown}`);
    // The app gave the request up: its connection is closed.
    await pollFor(() => closed.has(question));
    assert.equal(await app.run(() => document.querySelector("input[aria-label=Question]").disabled), false);
    assert.equal(await countConversations(), before);
    await painted(app);
    await shootOverlay(shot);
    await clearPanel();
  });
}

test("the ✕ still ends a silent provider's wait at once, without an error", async () => {
  await setProviderSilence(app, 600000);
  try {
    await ask("silent from the start again please");
    await app.waitFor(() =>
      document.querySelector("[data-testid=answer-panel]")?.textContent.includes("Generating response"),
    );
    const cancel = await app.run(() => {
      const button = [...document.querySelectorAll("[data-testid=answer-panel] button")].find((b) =>
        /cancel|stop/i.test(b.getAttribute("aria-label") ?? ""),
      );
      button?.click();
      return button?.getAttribute("aria-label") ?? null;
    });
    assert.ok(cancel, "the answer panel has a cancel button");
    await app.waitFor(() => !document.querySelector("input[aria-label=Question]").disabled);
    assert.equal(await app.run(() => document.querySelector("[role=alert]")), null);
    // The question stays in the field after a cancel; the user clears it for the next one.
    const field = await app.find("input[aria-label=Question]");
    await app.cmd("POST", `/element/${field}/clear`, {});
    await app.waitFor(() => document.querySelector("input[aria-label=Question]").value === "");
  } finally {
    await setProviderSilence(app, SILENCE_MS);
  }
  await clearPanel();
});

test("a stream whose last chunk carries finish_reason, without [DONE], is a whole answer and is saved", async () => {
  const before = await countConversations();
  await ask("finish without done please");
  await app.waitFor(() =>
    (document.querySelector("[data-testid=answer]")?.textContent ?? "").includes("Finished without DONE."),
  );
  await app.waitFor(
    () => !document.querySelector("[data-testid=answer-panel]").textContent.includes("Generating response"),
  );
  assert.equal(await app.run(() => document.querySelector("[role=alert]")), null);
  assert.equal(await app.run(() => document.querySelector("[data-testid=answer] strong")?.textContent), "DONE");
  await app.waitFor(() =>
    document.querySelector('[aria-label="View Current Conversation"]')?.textContent.includes("2"),
  );
  assert.equal(await countConversations(), before + 1);
  await painted(app);
  await shootOverlay("finish-without-done");
  await clearPanel();
});

test("a stream cut before any finish_reason or [DONE] is still cut off", async () => {
  const before = await countConversations();
  await ask("cut before the end please");
  assert.match(await alertText(), /^Error: The answer was cut off/);
  assert.equal(await countConversations(), before);
  await painted(app);
  await shootOverlay("cut-before-finish");
  await clearPanel();
});

test("a refused key shows the status and the provider's own message, not its JSON", async () => {
  await ask("refused key please");
  const text = await alertText();
  assert.equal(
    text,
    "Error: API request failed: 401 Unauthorized - Incorrect API key provided: sk-mo***key. You can find your API key at https://platform.example/account/api-keys.",
  );
  assert.doesNotMatch(text, /[{}"]/);
  await painted(app);
  await shootOverlay("refused-key");
  await clearPanel();
});
