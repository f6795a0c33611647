// Conversations had in the overlay bar as a user has them: a question typed
// and sent with Enter, "New Chat" to begin the next one.
import { clickButton } from "./page.mjs";
import { pollUntil } from "./xwindow.mjs";

/** How many stored messages the conversation titled `title` holds (0 when there is none). */
export async function storedCount(app, title) {
  const rows = await app.invoke("plugin:sql|select", {
    db: "sqlite:ombrix.db",
    query:
      "SELECT COUNT(m.id) AS n FROM conversations c JOIN messages m ON m.conversation_id = c.id WHERE c.title = $1",
    values: [title],
  });
  return rows[0]?.n ?? 0;
}

/** The stored conversations' ids by title. */
export async function conversationIds(app) {
  const rows = await app.invoke("plugin:sql|select", {
    db: "sqlite:ombrix.db",
    query: "SELECT id, title FROM conversations",
    values: [],
  });
  return Object.fromEntries(rows.map((r) => [r.title, r.id]));
}

/**
 * Types `question` into the bar's field, sends it with Enter and waits until the
 * conversation titled `title` is stored with `messages` messages (its answer saved) and
 * the bar shows it as its current conversation.
 */
export async function askInBar(app, question, title, messages) {
  await app.waitFor(() => document.querySelector("input[aria-label=Question]")?.disabled === false);
  await app.run(() => document.querySelector("input[aria-label=Question]").focus());
  await app.type("input[aria-label=Question]", `${question}\uE007`);
  if ((await pollUntil(async () => (await storedCount(app, title)) >= messages, { timeout: 30000 })) === false) {
    const stored = await app.invoke("plugin:sql|select", {
      db: "sqlite:ombrix.db",
      query:
        "SELECT c.title, COUNT(m.id) AS n FROM conversations c LEFT JOIN messages m ON m.conversation_id = c.id GROUP BY c.id",
      values: [],
    });
    throw new Error(
      `the conversation "${title}" was not saved with ${messages} messages; stored: ${JSON.stringify(stored)}; ` +
        `the bar shows: ${await app.run(() => document.body.textContent)}`,
    );
  }
  // The bar has taken the saved conversation in once it counts its messages.
  await app.waitFor(
    (n) => document.querySelector("[aria-label='View Current Conversation']")?.textContent === String(n),
    { args: [messages] },
  );
}

/** "New Chat" in the current conversation's popover: the bar begins a fresh conversation. */
export async function newChatInBar(app) {
  await app.click('[aria-label="View Current Conversation"]');
  await clickButton(app, "New Chat");
  await app.waitFor(() => !document.body.textContent.includes("messages in this conversation"));
}
