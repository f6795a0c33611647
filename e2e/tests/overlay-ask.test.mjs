// The main road in the real app: a question typed into the bar, the answer
// streamed from a loopback server acting as the provider and rendered as
// Markdown, the exchange saved in the database and continued.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { sseChunk as chunk, startAIServer, streamAnswer, textOf } from "../lib/ai-server.mjs";
import { addProviders, chooseProviders, loopbackProvider } from "../lib/providers.mjs";
import { colourCount, painted, shootOverlay, windowGeometry } from "../lib/screen.mjs";
import { goTo, onDashboard } from "../lib/dashboard.mjs";
import { clickXPath } from "../lib/page.mjs";

const ANSWER = [
  "Here is a **table**:\n\n",
  "| planet | moons |\n|---|---|\n",
  "| Earth | 1 |\n| Mars | 2 |\n\n",
  "And a formula: $$E = mc^2$$\n\n",
  "```python\nprint('hi')\n```\n",
];

/** An answer many times the panel's height, of paragraphs, tables and code, ending with a line to find. */
const LONG_ANSWER = Array.from({ length: 36 }, (_, i) =>
  i % 3 === 0
    ? `| step ${i} | value |\n|---|---|\n| a | $x_${i}$ |\n| b | **${i}** |\n\n`
    : i % 3 === 1
      ? "```js\n" + `const step${i} = ${i};\nconsole.log(step${i});\n` + "```\n\n"
      : `Paragraph ${i} explains the step with **bold** words and \`code\`.\n\n`,
).concat(["The last line of the long answer."]);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
let server;
/** Ends the answer held open by "a held answer". */
let releaseHeld = () => {};
let refusedPort;
let providers;
/** The messages of the last request the provider got. */
const lastMessages = () => server.requests.at(-1).messages;

/** What the loopback provider does, chosen by the last user message. */
async function reply(res, { messages }) {
  const question = textOf(messages.at(-1).content);
  if (question.includes("web page")) {
    res.writeHead(200, { "content-type": "text/html", "access-control-allow-origin": "*" });
    res.end("<html><body><h1>Welcome to nginx!</h1></body></html>");
    return;
  }
  if (question.includes("server error")) {
    res.writeHead(500, { "content-type": "text/plain", "access-control-allow-origin": "*" });
    res.end("upstream exploded");
    return;
  }
  if (question.includes("malformed")) {
    res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
    res.end('data: <not json>\n\ndata: {"choices": [\n\ndata: [DONE]\n\n');
    return;
  }
  if (question.includes("error event")) {
    res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
    // How OpenAI-compatible servers report a bad key: 200, then an error event.
    res.end(`data: ${JSON.stringify({ error: { message: "Invalid API key provided", type: "auth" } })}\n\n`);
    return;
  }
  if (question.includes("cut off")) {
    res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
    res.write(chunk("Half an ans"));
    await sleep(30);
    res.destroy();
    return;
  }
  if (question.includes("held answer")) {
    res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
    res.write(chunk("The first words of a held answer"));
    await new Promise((r) => (releaseHeld = r));
    res.end(chunk(", and its end.") + "data: [DONE]\n\n");
    return;
  }
  if (question.includes("long answer")) {
    // Small pieces, then the rest in one piece: what arrives in a burst is formatted after its render.
    const text = LONG_ANSWER.join("");
    const cut = Math.floor(text.length / 3);
    const pieces = Array.from({ length: Math.ceil(cut / 40) }, (_, i) =>
      text.slice(i * 40, Math.min(cut, (i + 1) * 40)),
    );
    await streamAnswer(res, [...pieces, text.slice(cut)], 5);
    return;
  }
  await streamAnswer(res, question.includes("again") ? ["Still **here**."] : ANSWER);
}

before(async () => {
  server = await startAIServer(reply);
  const closed = createServer();
  await new Promise((r) => closed.listen(0, "127.0.0.1", r));
  refusedPort = closed.address().port;
  await new Promise((r) => closed.close(r));

  app = await startApp();
  // Added on the providers page; chosen on the setup page only once the notice of a missing speech provider is seen.
  providers = await addProviders(
    app,
    [loopbackProvider("ai", "E2E Loopback", server.port), loopbackProvider("ai", "E2E Refused", refusedPort)],
    { choose: false },
  );
  await openBar();
});

after(async () => {
  server?.close();
  await app?.close();
  providers?.remove();
});

async function openBar() {
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await app.waitFor(() => !!document.querySelector("input[aria-label=Question]"));
  await painted(app);
}

async function ask(text) {
  await app.waitFor(() => !document.querySelector("input[aria-label=Question]").disabled);
  await app.run(() => {
    const el = document.querySelector("input[aria-label=Question]");
    el.focus();
  });
  await app.type("input[aria-label=Question]", `${text}\uE007`);
}

const answerDone = () =>
  app.waitFor(() => {
    const panel = document.querySelector("[data-testid=answer-panel]");
    return (
      panel &&
      !panel.textContent.includes("Generating response...") &&
      !!document.querySelector("[data-testid=answer], [role=alert]")
    );
  });

test("the collapsed bar is drawn transparent and rounded, with the visible-warning strip X11 needs", async () => {
  // X11 cannot keep windows out of screen captures: the core refuses and the bar says so.
  await app.waitFor(() => document.body.textContent.includes("VISIBLE — Screen share will show this app"));
  await app.waitFor(() => window.innerHeight === 78);
  await painted(app);
  const { png, geometry } = await shootOverlay("bar-collapsed");
  assert.equal(geometry.WIDTH, 600);
  assert.equal(geometry.HEIGHT, 78);
  assert.ok(colourCount(png) > 20, "the bar shows its controls");
});

test("the speech provider notice opens below the warning strip; a newer panel lies over it until it closes", async () => {
  // No speech-to-text provider is chosen yet, and the session has no microphone.
  await app.run(() => document.querySelector('[aria-label="Toggle voice input"]').click());
  await app.waitFor(() => document.body.textContent.includes("PROVIDER IS MISSING"));
  await app.waitFor(() => window.innerHeight === 600);
  /** Tops of the layers, and whether the notice is the one shown where it lies. */
  const layout = () =>
    app.run(() => {
      const strip = [...document.querySelectorAll("[role=status]")].find((e) => e.textContent.includes("VISIBLE"));
      const notice = [...document.querySelectorAll("[data-slot=popover-content]")].find((e) =>
        e.textContent.includes("PROVIDER IS MISSING"),
      );
      const answer = document.querySelector("[data-testid=answer-panel]");
      const r = notice?.getBoundingClientRect();
      return {
        stripBottom: strip.getBoundingClientRect().bottom,
        notice: r?.top ?? null,
        answer: answer?.getBoundingClientRect().top ?? null,
        noticeShown: r ? notice.contains(document.elementFromPoint(r.left + 20, r.top + 20)) : false,
      };
    });
  const first = await layout();
  assert.ok(
    first.notice >= first.stripBottom,
    `the notice (top ${first.notice}) covers the strip (bottom ${first.stripBottom})`,
  );
  // The missing microphone opens the answer panel with the reason, over the notice and below the strip.
  await app.waitFor(() => document.querySelector("[role=alert]")?.textContent === "Error: No microphone was found.");
  const withError = await layout();
  assert.ok(withError.answer >= withError.stripBottom, `the answer panel (top ${withError.answer}) covers the strip`);
  assert.equal(withError.noticeShown, false);
  await painted(app);
  await shootOverlay("microphone-error");
  // Escape closes the newest layer first: the answer panel, which uncovers the notice; then the notice.
  const escape = () =>
    app.run(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
  await escape();
  await app.waitFor(() => !document.querySelector("[data-testid=answer-panel]"));
  assert.ok((await layout()).noticeShown);
  await painted(app);
  await shootOverlay("microphone-notice");
  await escape();
  await app.waitFor(() => !document.body.textContent.includes("PROVIDER IS MISSING"));
});

test("a typed question streams a Markdown answer with a table and a formula, and the exchange is saved", async () => {
  // The user chooses the provider on the setup page (which chooses local Whisper for speech as well).
  await chooseProviders(app, { ai: "E2E Loopback" });
  await openBar();
  await ask("Show me a table");
  await app.waitFor(() => !!document.querySelector("[data-testid=answer] table td"));
  await answerDone();
  await app.waitFor(() => window.innerHeight === 600);
  // The code highlighter loads with the first answer that holds code: its block shows as written until then.
  await app.waitFor(() => !document.querySelector("[data-testid=answer] [data-slot=markdown-pending]"));
  const rendered = await app.run(() => {
    const answer = document.querySelector("[data-testid=answer]");
    return {
      cells: [...answer.querySelectorAll("td")].map((td) => td.textContent),
      katex: answer.querySelectorAll(".katex").length,
      code: answer.querySelector(".hljs-built_in, .hljs-string")?.textContent ?? null,
    };
  });
  assert.deepEqual(rendered.cells, ["Earth", "1", "Mars", "2"]);
  assert.ok(rendered.katex >= 1);
  assert.ok(rendered.code);
  await app.waitFor(() => document.querySelector("input[aria-label=Question]").value === "");
  await painted(app);
  await shootOverlay("answer-open");

  // The request carried the question after the system prompt.
  const sent = lastMessages();
  assert.equal(sent[0].role, "system");
  assert.equal(textOf(sent.at(-1).content), "Show me a table");
});

test("the conversation is in the database and continues with the next question", async () => {
  await ask("Tell me again");
  await app.waitFor(() => (document.querySelector("[data-testid=answer]")?.textContent ?? "").includes("Still here."));
  await answerDone();
  // The second request carried the first exchange as history.
  assert.deepEqual(
    lastMessages()
      .slice(1)
      .map((m) => [m.role, textOf(m.content)]),
    [
      ["user", "Show me a table"],
      ["assistant", ANSWER.join("")],
      ["user", "Tell me again"],
    ],
  );
  // Saved once the history button shows the exchange.
  await app.waitFor(() =>
    document.querySelector('[aria-label="View Current Conversation"]')?.textContent.includes("4"),
  );
  await openProbe(app);
  const stored = await app.run(async () => {
    const all = await window.__ombrixE2E.database.getAllConversations();
    return all.map((c) => ({ title: c.title, messages: c.messages.map((m) => [m.role, m.content]) }));
  });
  assert.equal(stored.length, 1);
  assert.equal(stored[0].title, "Show me a table");
  assert.deepEqual(stored[0].messages, [
    ["user", "Show me a table"],
    ["assistant", ANSWER.join("")],
    ["user", "Tell me again"],
    ["assistant", "Still **here**."],
  ]);
  await openBar();
});

for (const [name, question, expected, shot] of [
  ["an error event in a 200 stream", "error event please", /^Error: Invalid API key provided$/, "error-event"],
  ["a stream cut off before its end marker", "cut off please", /^Error: The answer was cut off/, "cut-off"],
  [
    "a web page in place of the stream",
    "web page please",
    /^Error: The provider at 127\.0\.0\.1:\d+ answered with a web page instead of an event stream: Welcome to nginx!$/,
    null,
  ],
  ["a 500", "server error please", /^Error: API request failed: 500 Internal Server Error - upstream exploded$/, null],
  [
    "a stream of malformed event lines",
    "malformed please",
    /^Error: The provider's answer could not be read: its 2 events were not JSON$/,
    null,
  ],
]) {
  test(`${name} shows a readable error and saves nothing`, async () => {
    const before = await countConversations();
    await ask(question);
    await app.waitFor(() => !!document.querySelector("[role=alert]"));
    const alert = await app.run(() => document.querySelector("[role=alert]").textContent);
    assert.match(alert, expected);
    assert.equal(await countConversations(), before);
    if (shot) {
      await painted(app);
      await shootOverlay(shot);
    }
    await clearPanel();
  });
}

test("a long answer ends with the panel scrolled to its end, as laid out", async () => {
  await ask("Give me a long answer");
  await answerDone();
  await app.waitFor(() =>
    (document.querySelector("[data-testid=answer]")?.textContent ?? "").includes("The last line"),
  );
  // At the end of the scroll area, with the last line inside the panel's view.
  await app.waitFor(() => {
    const viewport = document.querySelector("[data-testid=answer-panel] [data-slot=scroll-area-viewport]");
    const last = [...document.querySelectorAll("[data-testid=answer] p")].at(-1);
    if (!viewport || !last || !last.textContent.includes("The last line")) return false;
    const view = viewport.getBoundingClientRect();
    const line = last.getBoundingClientRect();
    return (
      viewport.scrollHeight > 2 * viewport.clientHeight &&
      viewport.scrollHeight - viewport.clientHeight - viewport.scrollTop <= 4 &&
      line.bottom <= view.bottom + 1 &&
      line.top >= view.top
    );
  });
  await painted(app);
  await shootOverlay("long-answer-end");
  await clearPanel();
});

test("while an answer streams, the bar's spinners turn in steps instead of asking for a frame at every refresh", async () => {
  let animations;
  try {
    await ask("Give me a held answer");
    await app.waitFor(() => {
      const panel = document.querySelector("[data-testid=answer-panel]");
      return (
        !!panel?.textContent.includes("Generating response...") &&
        !!document.querySelector("[data-testid=answer]")?.textContent.includes("held answer")
      );
    });
    // Each animation that runs for as long as the answer streams: its steps (none for a smooth one)
    // and its duration.
    animations = await app.run(() =>
      document
        .getAnimations()
        .filter((a) => a.playState === "running" && a.effect.getComputedTiming().iterations === Infinity)
        .map((a) => ({
          label: a.effect.target.getAttribute("aria-label") ?? a.effect.target.parentElement?.textContent ?? "",
          steps: Number(/^steps\((\d+)/.exec(getComputedStyle(a.effect.target).animationTimingFunction)?.[1] ?? 0),
          durationMs: a.effect.getComputedTiming().duration,
        })),
    );
  } finally {
    // The answer ends however the checks went: the tests after this one ask again.
    releaseHeld();
  }
  await answerDone();
  await clearPanel();
  // The spinner of the question field and the panel's.
  assert.ok(animations.length >= 2, JSON.stringify(animations));
  for (const a of animations) {
    assert.ok(a.steps > 0, `"${a.label}" turns smoothly: a frame at every refresh`);
    assert.ok(a.steps / (a.durationMs / 1000) <= 12, `"${a.label}" draws ${a.steps} frames in ${a.durationMs} ms`);
  }
});

test("a refused connection names the host it could not reach", async () => {
  await chooseProviders(app, { ai: "E2E Refused" });
  await openBar();
  await ask("anyone there?");
  await app.waitFor(() => !!document.querySelector("[role=alert]"));
  const alert = await app.run(() => document.querySelector("[role=alert]").textContent);
  assert.match(alert, new RegExp(`could not reach 127\\.0\\.0\\.1:${refusedPort}`));
  await chooseProviders(app, { ai: "E2E Loopback" });
});

test("the dark theme", async () => {
  // Chosen on the App Settings page, as a user does.
  await onDashboard(app, async () => {
    await goTo(app, "/settings");
    await app.click("button[aria-label='Choose theme']");
    await clickXPath(app, "//*[@role='menuitem'][normalize-space()='Dark']");
    await app.waitFor(() => document.documentElement.className === "dark");
  });
  await openBar();
  assert.equal(await app.run(() => document.documentElement.className), "dark");
  await ask("Show me a table in the dark");
  await app.waitFor(() => !!document.querySelector("[data-testid=answer] table td"));
  await answerDone();
  await painted(app);
  await shootOverlay("answer-dark");
  await clearPanel();
  await app.waitFor(() => window.innerHeight === 78);
  await painted(app);
  await shootOverlay("bar-collapsed-dark");
  assert.ok(windowGeometry("Ombrix - AI Assistant").HEIGHT === 78);
});

test("the current conversation's popover opens below the warning strip", async () => {
  // The current conversation's popover, anchored to the small button inside the field.
  await app.run(() => document.querySelector('[aria-label="View Current Conversation"]').click());
  await app.waitFor(() => document.body.textContent.includes("messages in this conversation"));
  const history = await app.run(() => {
    const strip = [...document.querySelectorAll("[role=status]")].find((e) => e.textContent.includes("VISIBLE"));
    const pop = [...document.querySelectorAll("[data-slot=popover-content]")].find((e) =>
      e.textContent.includes("Current Conversation"),
    );
    return {
      stripBottom: strip.getBoundingClientRect().bottom,
      top: pop.getBoundingClientRect().top,
      bottom: pop.getBoundingClientRect().bottom,
    };
  });
  assert.ok(
    history.top >= history.stripBottom,
    `the conversation popover (top ${history.top}) covers the strip (bottom ${history.stripBottom})`,
  );
  assert.ok(history.bottom <= 600, `the conversation popover ends below the window (${history.bottom})`);
  await app.run(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
  await app.waitFor(() => !document.body.textContent.includes("messages in this conversation"));
});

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
