// The dashboard's conversation pages on the real app: list, search, export into
// the download folder, delete; and the system prompts page. The conversations
// are had first in the bar with a loopback AI provider added on the providers page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../lib/webdriver.mjs";
import { goTo, openDashboard, screenshot, scrolledToEnd } from "../lib/dashboard.mjs";
import { startAIServer, streamAnswer, textOf } from "../lib/ai-server.mjs";
import { addProviders, loopbackProvider } from "../lib/providers.mjs";
import { askInBar, conversationIds, newChatInBar } from "../lib/bar.mjs";

let app;
let home;
let downloads;
let server;
let providers;
/** The ids the app gave the conversations, by title. */
let ids;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The conversations the user has in the bar, oldest first: each a list of questions, the first its title. */
const ANSWERS = {
  "Budget review for Q3":
    "About 4 200 € are left for **travel**.\n\n| item | € |\n|---|---|\n| flights | 2 800 |\n| hotels | 1 400 |",
  "And for training?": "Nothing is planned yet; you could move 1 000 € from hotels.",
  "Hiring plan": "A designer, then a backend engineer.",
  "Stand-up notes": "- API done\n- Tests pending",
};
const CONVERSATIONS = [["Budget review for Q3", "And for training?"], ["Hiring plan"], ["Stand-up notes"]];

before(async () => {
  // The user's download folder, as the XDG user directories name it.
  home = mkdtempSync(join(tmpdir(), "ombrix-e2e-"));
  mkdirSync(join(home, ".config"), { recursive: true });
  writeFileSync(join(home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Fetched files"\n');
  downloads = join(home, "Fetched files");
  server = await startAIServer((res, { messages }) =>
    streamAnswer(res, [ANSWERS[textOf(messages.at(-1).content)] ?? "?"], 0),
  );
  app = await startApp({ home });
  providers = await addProviders(app, [loopbackProvider("ai", "E2E Loopback", server.port)]);
  // The conversations are had in the bar, one after the other.
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  for (const questions of CONVERSATIONS) {
    for (const [i, q] of questions.entries()) await askInBar(app, q, questions[0], 2 * (i + 1));
    await newChatInBar(app);
  }
  ids = await conversationIds(app);
  await openDashboard(app);
  await goTo(app, "/system-prompts");
  await goTo(app, "/chats");
});
after(async () => {
  await app?.close();
  server?.close();
  providers?.remove();
  if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

const cardTitles = () =>
  app.run(() =>
    [...document.querySelectorAll("[data-testid=conversation-card]")].map((c) => c.querySelector("span").textContent),
  );

test("the list shows every saved conversation and searches titles", async () => {
  await app.waitFor(() => document.querySelectorAll("[data-testid=conversation-card]").length === 3);
  assert.deepEqual(await cardTitles(), ["Stand-up notes", "Hiring plan", "Budget review for Q3"]);
  await screenshot(app, "dashboard-conversation-list");
  await app.run(() => {
    const input = document.querySelector("input[placeholder='Search conversations...']");
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, "budget");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await app.waitFor(() => document.querySelectorAll("[data-testid=conversation-card]").length === 1);
  assert.deepEqual(await cardTitles(), ["Budget review for Q3"]);

  // Selection mode under the search: "Select All" takes the one shown card only.
  const press = (label) =>
    app.run((l) => [...document.querySelectorAll("button")].find((b) => b.textContent === l).click(), label);
  await press("Select");
  await app.waitFor(() => document.body.textContent.includes("Select All"));
  await app.run(() => document.querySelector("[role=checkbox]").click());
  await app.waitFor(() =>
    document.querySelector("[role=region][aria-label=Selection]")?.textContent.startsWith("1 conversation selected"),
  );
  await screenshot(app, "dashboard-conversation-selection");
  await press("Done");
  await app.waitFor(() => !document.querySelector("[role=region][aria-label=Selection]"));
});

test("a conversation exports into the download folder without replacing a file", async () => {
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(downloads, "budget_review_fo.md"), "mine");
  await app.run(() => document.querySelector("[data-testid=conversation-card]").click());
  await app.waitFor(
    (id) =>
      location.pathname === `/chats/view/${id}` && document.querySelectorAll("[data-testid=message]").length === 4,
    { args: [ids["Budget review for Q3"]] },
  );
  await app.waitFor(() => !!document.querySelector("table"));
  // The smooth scroll to the last message has ended before the screenshot.
  await scrolledToEnd(app);
  await screenshot(app, "dashboard-conversation");
  await app.run(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Download").click());
  const file = join(downloads, "budget_review_fo (1).md");
  for (let i = 0; i < 100 && !(existsSync(file) && readFileSync(file, "utf8").length > 0); i++) await sleep(100);
  const text = readFileSync(file, "utf8");
  assert.match(
    text,
    /^# Budget review for Q3\n\n\*\*Created:\*\* .+\n\*\*Updated:\*\* .+\n\*\*Messages:\*\* 4\n\n---\n\n## USER: Budget review for Q3/,
  );
  assert.ok(text.endsWith("## ASSISTANT: Nothing is planned yet; you could move 1 000 € from hotels."));
  assert.equal(readFileSync(join(downloads, "budget_review_fo.md"), "utf8"), "mine");
  assert.deepEqual(readdirSync(downloads).sort(), ["budget_review_fo (1).md", "budget_review_fo.md"]);
  assert.equal(existsSync(join(home, "Downloads")), false, "nothing goes to the default folder");
});

test("deleting a conversation removes it and tells the overlay", async () => {
  await app.run(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Delete").click());
  await app.waitFor(() => !!document.querySelector("[role=dialog]"));
  await app.run(() =>
    [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Delete").click(),
  );
  await app.waitFor(() => location.pathname === "/chats");
  await app.waitFor(() => document.querySelectorAll("[data-testid=conversation-card]").length === 2);
  assert.deepEqual(await cardTitles(), ["Stand-up notes", "Hiring plan"]);
  assert.equal(
    await app.run(() => JSON.parse(localStorage.getItem("ombrix-conversation-deleted")).id),
    ids["Budget review for Q3"],
  );
});

test("the system prompts page creates a prompt and makes it the active one", async () => {
  await goTo(app, "/system-prompts");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "System Prompts");
  const before = await app.run(() => document.querySelectorAll("[data-testid=prompt-card]").length);
  await app.run(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Create New").click());
  await app.waitFor(() => !!document.querySelector("#prompt-name"));
  await app.run(() => {
    const fill = (el, value, proto) => {
      Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    };
    fill(document.querySelector("#prompt-name"), "Code Review Expert", HTMLInputElement.prototype);
    fill(
      document.querySelector("#prompt-text"),
      "You review code for correctness first, then clarity. Quote the lines you mean.",
      HTMLTextAreaElement.prototype,
    );
  });
  await app.run(() =>
    [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Create").click(),
  );
  await app.waitFor(
    (n) =>
      !document.querySelector("[role=dialog]") &&
      document.querySelectorAll("[data-testid=prompt-card]").length === n + 1,
    { args: [before] },
  );
  const active = await app.run(
    () => document.querySelector("[data-testid=prompt-card][aria-pressed=true]")?.textContent ?? "",
  );
  assert.match(active, /Code Review Expert/);
  assert.match(await app.run(() => localStorage.getItem("system_prompt")), /^You review code/);
  await screenshot(app, "dashboard-system-prompts");
});

test("the list, a conversation and the prompts work by keyboard alone", async () => {
  const [TAB, ENTER, SPACE, ESCAPE] = ["\uE004", "\uE007", " ", "\uE00C"];
  const focused = () =>
    app.run(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent ?? "");

  await goTo(app, "/chats");
  await app.waitFor(() => document.querySelectorAll("[data-testid=conversation-card]").length === 2);
  await app.run(() => document.querySelector("input[aria-label='Search conversations']").focus());
  await app.keys(TAB);
  assert.equal(await focused(), "Select");
  await app.keys(TAB);
  assert.match(await focused(), /^Stand-up notes/);
  await app.keys(ENTER);
  await app.waitFor((id) => location.pathname === `/chats/view/${id}`, { args: [ids["Stand-up notes"]] });

  // From the top of the page, Tab reaches the page's buttons and then the question box.
  await app.run(() => document.activeElement?.blur());
  const reached = [];
  for (let i = 0; i < 40 && reached.at(-1) !== "Message"; i++) {
    await app.keys(TAB);
    reached.push(await focused());
  }
  for (const label of ["Back", "Open in Overlay", "Download", "Delete", "Message"])
    assert.ok(reached.includes(label), `${label} in ${reached}`);

  await goTo(app, "/system-prompts");
  await app.waitFor(() => document.querySelectorAll("[data-testid=prompt-card]").length === 2);
  await app.run(() => document.querySelector("input[aria-label='Search system prompts']").focus());
  await app.keys(TAB);
  assert.equal(await focused(), "Create New");
  await app.keys(TAB);
  assert.match(await focused(), /^Ombrix/);
  await app.keys(SPACE);
  await app.waitFor(() =>
    document.querySelector("[data-testid=prompt-card][aria-pressed=true]")?.textContent.startsWith("Ombrix"),
  );
  // The card's menu: Edit opens the dialog, Escape closes it.
  await app.keys(TAB);
  assert.equal(await focused(), "Actions for Ombrix");
  await app.keys(ENTER);
  await app.waitFor(() => document.activeElement?.getAttribute("role") === "menuitem");
  await app.keys(ENTER);
  await app.waitFor(() => document.querySelector("[role=dialog] h2")?.textContent === "Edit System Prompt");
  await app.keys(ESCAPE);
  await app.waitFor(() => !document.querySelector("[role=dialog]"));
});
