// Conversation, message and system-prompt records.

export type MessageRole = "user" | "assistant" | "system";

const ROLES: readonly string[] = ["user", "assistant", "system"];

/** An image attached to a question, as bare Base64. Stored unchanged. */
export interface AttachedFile {
  id: string;
  name: string;
  type: string;
  base64: string;
  size: number;
}

export interface ChatMessage {
  /** Unique in the whole database. */
  id: string;
  role: MessageRole;
  content: string;
  /** Milliseconds since the epoch. */
  timestamp: number;
  attachedFiles?: AttachedFile[];
}

export interface Conversation {
  id: string;
  title: string;
  /** Oldest first. */
  messages: ChatMessage[];
  createdAt: number;
  updatedAt: number;
}

/** A row of `system_prompts`. */
export interface SystemPrompt {
  id: number;
  name: string;
  prompt: string;
  created_at: string;
  updated_at: string;
}

export interface MigrationResult {
  success: boolean;
  migratedCount: number;
  error?: string;
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

export function validateConversation(value: unknown): value is Conversation {
  const c = value as Partial<Conversation> | null;
  return !!c && nonEmptyText(c.id) && nonEmptyText(c.title) && Array.isArray(c.messages);
}

export function validateMessage(value: unknown): value is ChatMessage {
  const m = value as Partial<ChatMessage> | null;
  return (
    !!m &&
    nonEmptyText(m.id) &&
    typeof m.role === "string" &&
    ROLES.includes(m.role) &&
    typeof m.content === "string" &&
    typeof m.timestamp === "number" &&
    m.timestamp >= 0
  );
}
