// Conversations and their messages. Every save is one transaction, and saves of
// one conversation in this page run one after the other.
import type { Database } from "@/lib/core";
import { withDatabase } from "./db";
import { insertStatements, messageFromRow, messageInserts, uniqueMessages, type MessageRow } from "./message-rows";
import { forgetStored, rememberStored, storedLead } from "./stored-by-page";
import { withTextStage, type TextStage } from "./text-parts";
import { validateConversation, validateMessage, type ChatMessage, type Conversation } from "./types";

interface ConversationRow {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
}

interface ListingRow extends ConversationRow {
  message_id: string | null;
  role: string;
  content: string;
  timestamp: number;
  attached_files: string | null;
}

export const INSERT_CONVERSATION_SQL =
  "INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)";
export const UPDATE_CONVERSATION_SQL = "UPDATE conversations SET title = ?, updated_at = ? WHERE id = ?";
export const DELETE_MESSAGES_OF_CONVERSATION_SQL = "DELETE FROM messages WHERE conversation_id = ?";
// A save that leaves the rows of its unchanged leading messages in place sets
// the title only when every one of those rows is still there (the title is
// NOT NULL, so the save fails otherwise), and deletes every other row.
export const UPDATE_CONVERSATION_KEEPING_SQL =
  "UPDATE conversations SET title = CASE WHEN " +
  "(SELECT COUNT(*) FROM messages WHERE conversation_id = ? AND id IN (SELECT value FROM json_each(?))) = ? " +
  "THEN ? END, updated_at = ? WHERE id = ?";
export const DELETE_MESSAGES_BUT_SQL =
  "DELETE FROM messages WHERE conversation_id = ? AND id NOT IN (SELECT value FROM json_each(?))";
export const SELECT_CONVERSATION_SQL = "SELECT * FROM conversations WHERE id = ?";
// rowid keeps the saved list order among messages of the same millisecond.
export const SELECT_MESSAGES_SQL = "SELECT * FROM messages WHERE conversation_id = ? ORDER BY timestamp ASC, rowid ASC";
export const SELECT_MESSAGES_BESIDES_SQL =
  "SELECT * FROM messages WHERE conversation_id = ? AND id NOT IN (SELECT value FROM json_each(?)) " +
  "ORDER BY timestamp ASC, rowid ASC";
export const LIST_CONVERSATIONS_SQL =
  "SELECT c.id, c.title, c.created_at, c.updated_at, " +
  "m.id AS message_id, m.role, m.content, m.timestamp, m.attached_files " +
  "FROM conversations c LEFT JOIN messages m ON m.conversation_id = c.id " +
  "ORDER BY c.updated_at DESC, c.id, m.timestamp ASC, m.rowid ASC";
export const DELETE_CONVERSATION_SQL = "DELETE FROM conversations WHERE id = ?";
export const DELETE_MESSAGES_OF_CONVERSATIONS_SQL =
  "DELETE FROM messages WHERE conversation_id IN (SELECT value FROM json_each(?))";
export const DELETE_CONVERSATIONS_SQL = "DELETE FROM conversations WHERE id IN (SELECT value FROM json_each(?))";

const INVALID_CONVERSATION = "Invalid conversation data";

export function generateConversationTitle(text: string): string {
  return text.trim();
}

function validMessages(messages: ChatMessage[], warning: string): ChatMessage[] {
  return messages.filter((m) => {
    if (validateMessage(m)) return true;
    console.warn(warning);
    return false;
  });
}

const orNow = (time: number | undefined): number => (time ? time : Date.now());

/** Inserts a new conversation with its messages, all or nothing. Fails when the id exists. */
export async function createConversation(conversation: Conversation): Promise<Conversation> {
  if (!validateConversation(conversation)) throw new Error(INVALID_CONVERSATION);
  try {
    return await withDatabase(async (db) => {
      const createdAt = orNow(conversation.createdAt);
      const updatedAt = orNow(conversation.updatedAt);
      const valid = validMessages(conversation.messages, "Skipping invalid message in conversation creation");
      return withTextStage(db, async (stage) => {
        const { messages, statements } = await messageInserts(db, conversation.id, valid, stage);
        await db.executeBatch([
          { query: INSERT_CONVERSATION_SQL, values: [conversation.id, conversation.title, createdAt, updatedAt] },
          ...statements,
          ...stage.finish(),
        ]);
        rememberStored(conversation.id, messages);
        return { ...conversation, createdAt, updatedAt, messages };
      });
    });
  } catch (err) {
    console.error("Failed to create conversation:", err);
    throw err;
  }
}

async function conversationExists(id: string): Promise<boolean> {
  const rows = await withDatabase((db) => db.select<{ id: string }>("SELECT id FROM conversations WHERE id = ?", [id]));
  return rows.length > 0;
}

/**
 * The statements that replace a conversation's title, time and messages, and
 * the messages as stored. With `keepLead`, the rows of the leading messages
 * this page stored last and that are unchanged stay in place.
 */
async function replacementBatch(
  db: Database,
  stage: TextStage,
  conversation: Conversation,
  updatedAt: number,
  keepLead: boolean,
) {
  const valid = validMessages(conversation.messages, "Skipping invalid message in conversation update");
  const messages = await uniqueMessages(db, conversation.id, valid);
  const kept = keepLead ? storedLead(conversation.id, messages) : [];
  const rest = messages.slice(kept.length);
  const keptIds = JSON.stringify(kept.map((m) => m.id));
  // The messages' inserts set the conversation's time to theirs; with none inserted, the last one's time is set here.
  const time = rest.length === 0 && kept.length > 0 ? kept[kept.length - 1].timestamp : updatedAt;
  const head =
    kept.length === 0
      ? [
          { query: UPDATE_CONVERSATION_SQL, values: [conversation.title, updatedAt, conversation.id] },
          { query: DELETE_MESSAGES_OF_CONVERSATION_SQL, values: [conversation.id] },
        ]
      : [
          {
            query: UPDATE_CONVERSATION_KEEPING_SQL,
            values: [conversation.id, keptIds, kept.length, conversation.title, time, conversation.id],
          },
          { query: DELETE_MESSAGES_BUT_SQL, values: [conversation.id, keptIds] },
        ];
  const statements = [...head, ...(await insertStatements(conversation.id, rest, stage)), ...stage.finish()];
  return { statements, messages, keptLead: kept.length > 0 };
}

/** Replaces an existing conversation's title, time and whole message list, all or nothing. */
export async function updateConversation(conversation: Conversation): Promise<Conversation> {
  if (!validateConversation(conversation)) throw new Error(INVALID_CONVERSATION);
  try {
    const updatedAt = orNow(conversation.updatedAt);
    let keptLead = false;
    const replace = (keepLead: boolean) =>
      withDatabase((db) =>
        withTextStage(db, async (stage) => {
          const batch = await replacementBatch(db, stage, conversation, updatedAt, keepLead);
          keptLead = batch.keptLead;
          return { results: await db.executeBatch(batch.statements), messages: batch.messages };
        }),
      );
    let results;
    let messages: ChatMessage[];
    try {
      try {
        ({ results, messages } = await replace(true));
      } catch (err) {
        // Rows this page counted on may have gone (another window saved): send everything.
        if (!keptLead) throw err;
        forgetStored(conversation.id);
        ({ results, messages } = await replace(false));
      }
    } catch (err) {
      forgetStored(conversation.id);
      // The transaction changed nothing; name the usual cause plainly.
      if (!(await conversationExists(conversation.id).catch(() => true))) throw new Error("Conversation not found");
      throw err;
    }
    if (results[0]?.rowsAffected === 0) {
      forgetStored(conversation.id);
      throw new Error("Conversation not found");
    }
    rememberStored(conversation.id, messages);
    return { ...conversation, updatedAt, messages };
  } catch (err) {
    console.error("Failed to update conversation:", err);
    throw err;
  }
}

const pendingSaves = new Map<string, Promise<unknown>>();

/** Runs `work` after every earlier save of the same conversation in this page has ended. */
function serialised<T>(id: string, work: () => Promise<T>): Promise<T> {
  const previous = pendingSaves.get(id) ?? Promise.resolve();
  const next = previous.catch(() => undefined).then(work);
  pendingSaves.set(id, next);
  const forget = () => {
    if (pendingSaves.get(id) === next) pendingSaves.delete(id);
  };
  next.then(forget, forget);
  return next;
}

/**
 * Stores a conversation, creating or replacing it, and gives it back as stored
 * (invalid messages left out, repeated message ids moved on).
 */
export function saveConversation(conversation: Conversation): Promise<Conversation> {
  if (!validateConversation(conversation)) {
    const err = new Error(INVALID_CONVERSATION);
    console.error("Failed to save conversation:", err);
    return Promise.reject(err);
  }
  return serialised(conversation.id, async () => {
    try {
      // A failed check counts as "absent": the create then fails on the existing row and changes nothing.
      const existing = await conversationExists(conversation.id).catch(() => false);
      return existing ? await updateConversation(conversation) : await createConversation(conversation);
    } catch (err) {
      console.error("Failed to save conversation:", err);
      throw err;
    }
  });
}

/** Every conversation with its messages, most recently updated first. */
export async function getAllConversations(): Promise<Conversation[]> {
  try {
    const rows = await withDatabase((db) => db.select<ListingRow>(LIST_CONVERSATIONS_SQL));
    const byId = new Map<string, Conversation>();
    for (const row of rows) {
      let conversation = byId.get(row.id);
      if (!conversation) {
        conversation = {
          id: row.id,
          title: row.title,
          createdAt: row.created_at,
          updatedAt: row.updated_at,
          messages: [],
        };
        byId.set(row.id, conversation);
      }
      if (row.message_id !== null && row.message_id !== undefined) {
        conversation.messages.push(messageFromRow({ ...row, id: row.message_id }));
      }
    }
    return [...byId.values()];
  } catch (err) {
    console.error("Failed to get all conversations:", err);
    throw err;
  }
}

/** The conversation with the messages `messagesOf` reads, or null when there is none or it cannot be read. */
async function readConversation(
  id: string,
  messagesOf: (db: Database) => Promise<MessageRow[]>,
): Promise<Conversation | null> {
  if (typeof id !== "string" || id === "") {
    console.error("Invalid conversation id");
    return null;
  }
  try {
    return await withDatabase(async (db) => {
      const [row] = await db.select<ConversationRow>(SELECT_CONVERSATION_SQL, [id]);
      if (!row) return null;
      const messages = await messagesOf(db);
      return {
        id: row.id,
        title: row.title,
        createdAt: row.created_at,
        updatedAt: row.updated_at,
        messages: messages.map(messageFromRow),
      };
    });
  } catch (err) {
    console.error(`Failed to get conversation ${id}:`, err);
    return null;
  }
}

/** The conversation with its messages, or null when there is none or it cannot be read. */
export function getConversationById(id: string): Promise<Conversation | null> {
  return readConversation(id, (db) => db.select<MessageRow>(SELECT_MESSAGES_SQL, [id]));
}

/**
 * The conversation with only those of its messages whose ids are not in
 * `knownIds`, or null when there is none or it cannot be read. A page that
 * holds a conversation reads back what others added to it, not the (maybe
 * megabytes of) messages it already has.
 */
export function getConversationBesides(id: string, knownIds: readonly string[]): Promise<Conversation | null> {
  return readConversation(id, (db) =>
    db.select<MessageRow>(SELECT_MESSAGES_BESIDES_SQL, [id, JSON.stringify(knownIds)]),
  );
}

/** Deletes a conversation (its messages go by cascade); whether one was deleted. */
export async function deleteConversation(id: string): Promise<boolean> {
  if (typeof id !== "string" || id === "") {
    console.error("Invalid conversation id");
    return false;
  }
  try {
    forgetStored(id);
    const result = await withDatabase((db) => db.execute(DELETE_CONVERSATION_SQL, [id]));
    return result.rowsAffected > 0;
  } catch (err) {
    console.error("Failed to delete conversation:", err);
    throw err;
  }
}

/** Deletes the listed conversations in one transaction; whether any was deleted. */
export async function deleteConversations(ids: string[]): Promise<boolean> {
  if (!Array.isArray(ids) || ids.length === 0) {
    console.error("No conversation IDs provided");
    return false;
  }
  try {
    for (const id of ids) forgetStored(id);
    const list = JSON.stringify(ids);
    const results = await withDatabase((db) =>
      db.executeBatch([
        { query: DELETE_MESSAGES_OF_CONVERSATIONS_SQL, values: [list] },
        { query: DELETE_CONVERSATIONS_SQL, values: [list] },
      ]),
    );
    return (results[1]?.rowsAffected ?? 0) > 0;
  } catch (err) {
    console.error("Failed to delete conversations:", err);
    throw err;
  }
}

/** Empties both tables in one transaction. */
export async function deleteAllConversations(): Promise<void> {
  try {
    forgetStored();
    await withDatabase((db) =>
      db.executeBatch([{ query: "DELETE FROM messages" }, { query: "DELETE FROM conversations" }]),
    );
  } catch (err) {
    console.error("Failed to delete all conversations:", err);
    throw err;
  }
}
