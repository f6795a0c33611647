// Notices between the dashboard and the overlay about conversations. The two
// windows share no script objects, only local storage: a write of a key there
// reaches the other window as a storage event.
import { CONVERSATION_SELECTED_KEY } from "@/config/constants";
import { safeLocalStorage } from "@/lib/storage";

/** JSON {id, timestamp, nonce}: one write per conversation deleted in the dashboard. */
export const CONVERSATION_DELETED_KEY = "ombrix-conversation-deleted";
/** The page event by which the overlay's ask flow learns of a deleted conversation (detail: its id). */
export const CONVERSATION_DELETED_EVENT = "conversationDeleted";

let nonce = 0;

/** Tells the other windows that the conversation `id` was deleted. */
export function notifyConversationDeleted(id: string): void {
  safeLocalStorage.setItem(CONVERSATION_DELETED_KEY, JSON.stringify({ id, timestamp: Date.now(), nonce: ++nonce }));
}

/** Hands the conversation `id` to the overlay, which opens it when it sees the write. */
export function selectConversationInOverlay(id: string): void {
  localStorage.setItem(CONVERSATION_SELECTED_KEY, JSON.stringify({ id, timestamp: Date.now() }));
}

/**
 * Turns deletion notices written by another window into "conversationDeleted"
 * page events of this window. Answers the function that stops it.
 */
export function relayConversationDeletions(target: Window = window): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key !== CONVERSATION_DELETED_KEY || !e.newValue) return;
    try {
      const { id } = JSON.parse(e.newValue) as { id?: unknown };
      if (typeof id === "string" && id !== "")
        target.dispatchEvent(new CustomEvent(CONVERSATION_DELETED_EVENT, { detail: id }));
    } catch (err) {
      console.error("Failed to read conversation deletion notice:", err);
    }
  };
  target.addEventListener("storage", onStorage);
  return () => target.removeEventListener("storage", onStorage);
}
