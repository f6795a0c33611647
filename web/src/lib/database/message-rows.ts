// Message rows: reading them back, and the insert statements of a message list
// with ids that cannot collide.
import type { Database, Statement } from "@/lib/core";
import type { BoundText, TextStage } from "./text-parts";
import type { AttachedFile, ChatMessage, MessageRole } from "./types";

/** The insert of a message row, with the places of its content and attached files as the texts are bound. */
const insertMessageSql = (content: BoundText, files: BoundText) =>
  "INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) " +
  `VALUES (?, ?, ?, ${content.sql}, ?, ${files.sql})`;

/** Ids of the given list that messages of other conversations already hold (one bound JSON list). */
export const IDS_USED_ELSEWHERE_SQL =
  "SELECT id FROM messages WHERE conversation_id <> ? AND id IN (SELECT value FROM json_each(?))";

export interface MessageRow {
  id: string;
  role: string;
  content: string;
  timestamp: number;
  attached_files: string | null;
}

export function messageFromRow(row: MessageRow): ChatMessage {
  const message: ChatMessage = {
    id: row.id,
    role: row.role as MessageRole,
    content: row.content,
    timestamp: row.timestamp,
  };
  if (row.attached_files) {
    try {
      message.attachedFiles = JSON.parse(row.attached_files) as AttachedFile[];
    } catch (err) {
      console.error("Failed to parse JSON:", err);
    }
  }
  return message;
}

/** The next id after `id` that `isTaken` refuses: "msg_<t>_<role>" moves its time on, others get a suffix. */
function nextFreeId(id: string, isTaken: (candidate: string) => boolean): string {
  const match = /^msg_(\d+)_(.+)$/.exec(id);
  for (let step = 1; ; step++) {
    const candidate = match ? `msg_${Number(match[1]) + step}_${match[2]}` : `${id}_${step + 1}`;
    if (!isTaken(candidate)) return candidate;
  }
}

/**
 * The list with every id that repeats an earlier one of the list, or one in
 * `usedElsewhere`, moved to the next free id. Deterministic: the same list
 * gives the same ids at every save.
 */
export function withUniqueIds(messages: ChatMessage[], usedElsewhere: ReadonlySet<string>): ChatMessage[] {
  const ownIds = new Set(messages.map((m) => m.id));
  const used = new Set(usedElsewhere);
  return messages.map((message) => {
    let id = message.id;
    if (used.has(id)) id = nextFreeId(id, (c) => used.has(c) || ownIds.has(c));
    used.add(id);
    return id === message.id ? message : { ...message, id };
  });
}

/** `messages` with every id moved on that repeats an earlier one or one another conversation holds. */
export async function uniqueMessages(
  db: Database,
  conversationId: string,
  messages: ChatMessage[],
): Promise<ChatMessage[]> {
  // A moved id can land on one that another conversation holds, so ask again
  // for the ids as they now stand until none is taken. The taken set only
  // grows, so this ends.
  const usedElsewhere = new Set<string>();
  let unique = withUniqueIds(messages, usedElsewhere);
  while (unique.length > 0) {
    const rows = await db.select<{ id: string }>(IDS_USED_ELSEWHERE_SQL, [
      conversationId,
      JSON.stringify(unique.map((m) => m.id)),
    ]);
    const fresh = rows.map((r) => r.id).filter((id) => !usedElsewhere.has(id));
    if (fresh.length === 0) break;
    for (const id of fresh) usedElsewhere.add(id);
    unique = withUniqueIds(messages, usedElsewhere);
  }
  return unique;
}

/** The insert statements of `messages` (ids unique already); long texts are bound through `stage` (sent in parts first). */
export async function insertStatements(
  conversationId: string,
  messages: readonly ChatMessage[],
  stage: TextStage,
): Promise<Statement[]> {
  const statements: Statement[] = [];
  for (const m of messages) {
    const content = await stage.bind(m.content);
    const files: BoundText = m.attachedFiles
      ? await stage.bind(JSON.stringify(m.attachedFiles))
      : { sql: "?", values: [null] };
    statements.push({
      query: insertMessageSql(content, files),
      values: [m.id, conversationId, m.role, ...content.values, m.timestamp, ...files.values],
    });
  }
  return statements;
}

/** The insert statements of `messages` for a conversation, with their ids made unique first. */
export async function messageInserts(
  db: Database,
  conversationId: string,
  messages: ChatMessage[],
  stage: TextStage,
): Promise<{ messages: ChatMessage[]; statements: Statement[] }> {
  const unique = await uniqueMessages(db, conversationId, messages);
  return { messages: unique, statements: await insertStatements(conversationId, unique, stage) };
}
