// A saved conversation continued from the dashboard against a loopback AI
// server, handed to the overlay bar and continued there as well: both
// windows' questions end up in the one stored conversation.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";
import { askInBar, conversationIds, newChatInBar } from "../lib/bar.mjs";
import { startAIServer, streamAnswer, textOf } from "../lib/ai-server.mjs";
import { addProviders, loopbackProvider } from "../lib/providers.mjs";
import { openDashboard, screenshot, scrolledToEnd, shownDashboard } from "../lib/dashboard.mjs";
import { painted, shootOverlay } from "../lib/screen.mjs";
import { pollUntil, xdotool } from "../lib/xwindow.mjs";

const ANSWERS = {
  "Plan a weekend in Lisbon": ["Day 1: Alfama. ", "Day 2: Sintra."],
  "Where should we eat?": ["Try the **Time Out** market ", "near Cais do Sodré."],
  "And on Sunday?": ["Belém, for the ", "pastéis."],
  "Is it open late?": ["Until midnight."],
};

let app;
let server;
let handles;
let providers;

/** The conversation had in the bar before the tests continue it, as [role, content]. */
const TRIP_TITLE = "Plan a weekend in Lisbon";
const TRIP = [
  ["user", "Plan a weekend in Lisbon"],
  ["assistant", "Day 1: Alfama. Day 2: Sintra."],
];
/** The id the app gave it. */
let tripId;

before(async () => {
  server = await startAIServer((res, { messages }) =>
    streamAnswer(res, ANSWERS[textOf(messages.at(-1).content)] ?? ["?"]),
  );
  app = await startApp();
  providers = await addProviders(app, [loopbackProvider("ai", "E2E Loopback", server.port)]);
  // The conversation is had in the bar first; "New Chat" there then begins another,
  // so the bar holds nothing of it until the dashboard hands it over.
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await askInBar(app, TRIP_TITLE, TRIP_TITLE, 2);
  await newChatInBar(app);
  tripId = (await conversationIds(app))[TRIP_TITLE];
  handles = await openDashboard(app);
  // The dashboard page was loaded before the provider was set up: load it again.
  await app.cmd("POST", "/url", { url: `ombrix://localhost/chats/view/${tripId}` });
  await app.waitFor(() => document.querySelectorAll("[data-testid=message]").length === 2);
});

after(async () => {
  server?.close();
  await app?.close();
  providers?.remove();
});

/** The stored messages of the conversation, oldest first, as [role, content]. */
async function storedMessages() {
  const rows = await app.invoke("plugin:sql|select", {
    db: "sqlite:ombrix.db",
    query: "SELECT role, content FROM messages WHERE conversation_id = $1 ORDER BY timestamp",
    values: [tripId],
  });
  return rows.map((r) => [r.role, r.content]);
}

/**
 * Asks on the conversation page by keyboard and waits until the answer has ended, its last
 * words are shown and the conversation is stored with `count` messages. The field comes back
 * as the answer ends, a frame or so before its last words are drawn and before the save lands.
 */
async function askOnPage(question, count) {
  await app.waitFor(() => !document.querySelector("textarea[aria-label=Message]").disabled);
  await app.type("textarea[aria-label=Message]", `${question}\uE007`);
  await app.waitFor(
    (n) =>
      document.querySelector("main")?.textContent.includes(`${n} messages in this conversation`) &&
      !document.querySelector("textarea[aria-label=Message]").disabled,
    { args: [count] },
  );
  const answer = ANSWERS[question].join("").replace(/\*\*/g, "");
  await app.waitFor((a) => [...document.querySelectorAll("[data-testid=message]")].at(-1)?.textContent.includes(a), {
    args: [answer],
  });
  await pollUntil(async () => (await storedMessages()).length === count);
}

test("a follow-up asked on the conversation page streams from the provider and is saved with the conversation", async () => {
  await askOnPage("Where should we eat?", 4);
  // The answer's words are shown at once and formatted as soon as the page has a turn.
  await app.waitFor(() =>
    [...document.querySelectorAll("[data-testid=message]")].at(-1).innerHTML.includes("<strong>Time Out</strong>"),
  );
  const last = await app.run(() => [...document.querySelectorAll("[data-testid=message]")].at(-1).innerHTML);
  assert.match(last, /<strong>Time Out<\/strong> market near Cais do Sodré\./);
  // The request carried the stored conversation as its history.
  assert.deepEqual(
    server.requests
      .at(-1)
      .messages.slice(1)
      .map((m) => [m.role, textOf(m.content)]),
    [...TRIP, ["user", "Where should we eat?"]],
  );
  assert.deepEqual((await storedMessages()).slice(2), [
    ["user", "Where should we eat?"],
    ["assistant", "Try the **Time Out** market near Cais do Sodré."],
  ]);
  assert.equal(await app.run(() => document.querySelector("textarea[aria-label=Message]").value), "");
  await scrolledToEnd(app);
  await screenshot(app, "dashboard-conversation-continued");
});

test("Open in Overlay hands it to the bar, and the bar and the page both continue it without losing the other's messages", async () => {
  await app.run(() => document.querySelector("button[aria-label='Open in Overlay']").click());
  await app.waitFor(() => !!document.querySelector("button[aria-label=Attached]"));

  await app.switchTo(handles.mainHandle);
  await app.waitFor(() => document.querySelector("[aria-label='View Current Conversation']")?.textContent === "4");
  await app.run(() => document.querySelector("[aria-label='View Current Conversation']").click());
  await app.waitFor(() => document.body.textContent.includes("4 messages in this conversation"));
  const shown = await app.run(() => document.querySelector("[data-radix-popper-content-wrapper]").textContent);
  assert.match(shown, /Where should we eat\?/);
  assert.match(shown, /near Cais do Sodré/);
  // The dashboard stands in front of the bar (which is not kept on top by default)
  // and shows through the bar's translucent panel: move it out from under the bar.
  xdotool("windowmove", shownDashboard(), 560, 640);
  xdotool("search", "--name", "^Ombrix - AI Assistant$", "windowraise");
  await painted(app);
  await shootOverlay("overlay-conversation-from-dashboard");
  await app.run(() => document.querySelector("[data-radix-popper-content-wrapper] button[aria-label=Close]").click());

  // The page asks again while the bar still holds four messages ...
  await app.switchTo(handles.dashboardHandle);
  await askOnPage("And on Sunday?", 6);
  // ... and then the bar asks: its save keeps the page's exchange.
  await app.switchTo(handles.mainHandle);
  await app.waitFor(() => !document.querySelector("input[aria-label=Question]").disabled);
  await app.run(() => document.querySelector("input[aria-label=Question]").focus());
  await app.type("input[aria-label=Question]", "Is it open late?\uE007");
  await app.waitFor(() => document.querySelector("[data-testid=answer]")?.textContent.includes("Until midnight."));
  await app.waitFor(() => document.querySelector("[aria-label='View Current Conversation']")?.textContent === "8");
  assert.deepEqual(await storedMessages(), [
    ...TRIP,
    ["user", "Where should we eat?"],
    ["assistant", "Try the **Time Out** market near Cais do Sodré."],
    ["user", "And on Sunday?"],
    ["assistant", "Belém, for the pastéis."],
    ["user", "Is it open late?"],
    ["assistant", "Until midnight."],
  ]);
  // The bar's question went out with only what the bar knew: the conversation as handed over.
  assert.equal(server.requests.at(-1).messages.filter((m) => m.role !== "system").length, 5);
});
