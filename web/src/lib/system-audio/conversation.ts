// The assistant's conversation of one run. In the page it is kept newest
// exchange first (the panel shows the newest on top); it is stored and sent as
// history oldest first.
import {
  generateConversationId,
  generateConversationTitle,
  generateMessageId,
  MESSAGE_ID_OFFSET,
  type ChatMessage,
  type Conversation,
} from "@/lib/database";

export const EMPTY_CONVERSATION: Conversation = { id: "", title: "", messages: [], createdAt: 0, updatedAt: 0 };

export function newConversation(): Conversation {
  return { ...EMPTY_CONVERSATION, id: generateConversationId("sysaudio") };
}

const message = (role: "user" | "assistant", content: string, timestamp: number): ChatMessage => ({
  id: generateMessageId(role, timestamp),
  role,
  content,
  timestamp,
});

function withMessagesInFront(c: Conversation, front: ChatMessage[], time: number, titleFrom: string): Conversation {
  return {
    ...c,
    messages: [...front, ...c.messages],
    updatedAt: time,
    title: c.title || generateConversationTitle(titleFrom),
  };
}

/** The exchange put in front: the question at `time`, its answer 1 ms later. */
export function withExchange(c: Conversation, question: string, answer: string, time: number): Conversation {
  const front = [message("user", question, time), message("assistant", answer, time + MESSAGE_ID_OFFSET)];
  return withMessagesInFront(c, front, time, question);
}

/** A user message alone put in front. */
export function withUserMessage(c: Conversation, text: string, time: number): Conversation {
  return withMessagesInFront(c, [message("user", text, time)], time, text);
}

/**
 * The messages oldest first. The page's list holds exchanges newest first,
 * each with its question before its answer; reversing it and sorting stably by
 * time keeps messages of the same millisecond in the order they were added.
 */
export function oldestFirst(messages: readonly ChatMessage[]): ChatMessage[] {
  return [...messages].reverse().sort((a, b) => a.timestamp - b.timestamp);
}

/** The conversation as the store keeps it: messages in time order. */
export function storedForm(c: Conversation): Conversation {
  return { ...c, messages: oldestFirst(c.messages) };
}

/** The history sent with a question: the messages oldest first, as role and content. */
export function historyOf(c: Conversation): { role: ChatMessage["role"]; content: string }[] {
  return oldestFirst(c.messages).map(({ role, content }) => ({ role, content }));
}

/** Whether a conversation is worth storing: it has an id, a time and a message. */
export function isSavable(c: Conversation): boolean {
  return c.id !== "" && c.updatedAt !== 0 && c.messages.length > 0;
}
