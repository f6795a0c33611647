// The one-time move of the conversation history that older versions kept in
// local storage. Each conversation moves in one transaction; the move is done
// (and its marker set) once every conversation that can move has moved, so a
// conversation whose move failed is tried again at the next start.
import { CHAT_HISTORY_MIGRATED_KEY, LEGACY_CHAT_HISTORY_KEY } from "@/config/constants";
import { safeLocalStorage } from "@/lib/storage/safe-local-storage";
import { INSERT_CONVERSATION_SQL, getConversationById } from "./conversations";
import { errorMessage, withDatabase } from "./db";
import { messageInserts } from "./message-rows";
import { withTextStage } from "./text-parts";
import type { ChatMessage, MigrationResult } from "./types";

interface LegacyConversation {
  id?: string;
  title?: string;
  createdAt?: number;
  updatedAt?: number;
  messages?: unknown;
}

function legacyMessages(value: unknown, now: number): ChatMessage[] {
  if (!Array.isArray(value)) return [];
  const messages: ChatMessage[] = [];
  for (const m of value as Partial<ChatMessage>[]) {
    if (!m || !m.id || !m.role || typeof m.content !== "string") {
      console.warn("Skipping invalid message in migration");
      continue;
    }
    messages.push({ ...m, timestamp: m.timestamp || now } as ChatMessage);
  }
  return messages;
}

async function moveConversation(conversation: LegacyConversation & { id: string; title: string }): Promise<void> {
  const now = Date.now();
  await withDatabase((db) =>
    withTextStage(db, async (stage) => {
      const messages = legacyMessages(conversation.messages, now);
      const { statements } = await messageInserts(db, conversation.id, messages, stage);
      await db.executeBatch([
        {
          query: INSERT_CONVERSATION_SQL,
          values: [conversation.id, conversation.title, conversation.createdAt || now, conversation.updatedAt || now],
        },
        ...statements,
        ...stage.finish(),
      ]);
    }),
  );
}

const markDone = () => safeLocalStorage.setItem(CHAT_HISTORY_MIGRATED_KEY, "true");

export async function migrateLocalStorageToSQLite(): Promise<MigrationResult> {
  try {
    if (safeLocalStorage.getItem(CHAT_HISTORY_MIGRATED_KEY) === "true") return { success: true, migratedCount: 0 };
    const text = safeLocalStorage.getItem(LEGACY_CHAT_HISTORY_KEY);
    if (text === null) {
      markDone();
      return { success: true, migratedCount: 0 };
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch (err) {
      console.error("Failed to parse localStorage data:", err);
      markDone();
      return { success: false, migratedCount: 0, error: "Failed to parse localStorage data" };
    }
    const history = (Array.isArray(parsed) ? parsed : []) as LegacyConversation[];
    if (history.length === 0) {
      markDone();
      return { success: true, migratedCount: 0 };
    }

    let migrated = 0;
    let failed = 0;
    // Moves that failed are tried again at the next start: the marker waits for them.
    let failedMoves = 0;
    for (const conversation of history) {
      if (!conversation || !conversation.id || !conversation.title) {
        console.warn("Skipping conversation without id or title");
        failed++;
        continue;
      }
      try {
        if (await getConversationById(conversation.id)) {
          console.warn(`Conversation ${conversation.id} already exists, skipping`);
          continue;
        }
        await moveConversation(conversation as LegacyConversation & { id: string; title: string });
        migrated++;
      } catch (err) {
        console.error(`Failed to migrate conversation ${conversation.id}:`, err);
        failed++;
        failedMoves++;
      }
    }

    if (failedMoves === 0) markDone();
    if (failed === 0) safeLocalStorage.removeItem(LEGACY_CHAT_HISTORY_KEY);
    console.info(`Migration complete: ${migrated} migrated of ${history.length}, ${failed} failed`);
    const result: MigrationResult = { success: migrated > 0 || failed === 0, migratedCount: migrated };
    if (failed > 0) result.error = `${failed} conversations failed to migrate`;
    return result;
  } catch (err) {
    // Tried again at the next start.
    console.error("Migration failed:", err);
    return { success: false, migratedCount: 0, error: errorMessage(err) };
  }
}
