// What this page last stored of the few conversations it saved most recently.
// A later save of one of them leaves the rows of its unchanged leading
// messages where they are instead of sending them again: after a 10 MB answer,
// the next exchange's save carries the new messages only.
import type { ChatMessage } from "./types";

const REMEMBERED = 4;
const stored = new Map<string, readonly ChatMessage[]>();

/** Notes the message list now stored for a conversation, as stored. */
export function rememberStored(conversationId: string, messages: readonly ChatMessage[]): void {
  stored.delete(conversationId);
  stored.set(conversationId, messages);
  for (const oldest of stored.keys()) {
    if (stored.size <= REMEMBERED) break;
    stored.delete(oldest);
  }
}

/** Forgets what was stored for a conversation (all of them without an id): it changed in a way this page does not know. */
export function forgetStored(conversationId?: string): void {
  if (conversationId === undefined) stored.clear();
  else stored.delete(conversationId);
}

const sameFiles = (a: ChatMessage, b: ChatMessage) =>
  a.attachedFiles === b.attachedFiles || JSON.stringify(a.attachedFiles) === JSON.stringify(b.attachedFiles);

const sameMessage = (a: ChatMessage, b: ChatMessage) =>
  a.id === b.id && a.role === b.role && a.timestamp === b.timestamp && a.content === b.content && sameFiles(a, b);

/** The leading messages of `messages` that equal, in order, what this page last stored for the conversation. */
export function storedLead(conversationId: string, messages: readonly ChatMessage[]): readonly ChatMessage[] {
  const previous = stored.get(conversationId) ?? [];
  let n = 0;
  while (n < messages.length && n < previous.length && sameMessage(messages[n], previous[n])) n++;
  return messages.slice(0, n);
}
