// The user's system prompts.
import { withDatabase } from "./db";
import type { SystemPrompt } from "./types";

const NAME_EMPTY = "System prompt name cannot be empty";
const PROMPT_EMPTY = "System prompt text cannot be empty";

export const INSERT_SYSTEM_PROMPT_SQL = "INSERT INTO system_prompts (name, prompt) VALUES (?, ?)";
export const SELECT_SYSTEM_PROMPT_SQL = "SELECT * FROM system_prompts WHERE id = ?";
export const LIST_SYSTEM_PROMPTS_SQL = "SELECT * FROM system_prompts ORDER BY created_at DESC";
export const DELETE_SYSTEM_PROMPT_SQL = "DELETE FROM system_prompts WHERE id = ?";

function required(text: string, message: string): string {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") throw new Error(message);
  return trimmed;
}

export async function createSystemPrompt(input: { name: string; prompt: string }): Promise<SystemPrompt> {
  const name = required(input.name, NAME_EMPTY);
  const prompt = required(input.prompt, PROMPT_EMPTY);
  return withDatabase(async (db) => {
    const { lastInsertId } = await db.execute(INSERT_SYSTEM_PROMPT_SQL, [name, prompt]);
    const [row] = await db.select<SystemPrompt>(SELECT_SYSTEM_PROMPT_SQL, [lastInsertId]);
    if (!row) throw new Error("Failed to retrieve created system prompt");
    return row;
  });
}

/** All prompts, newest first. */
export function getAllSystemPrompts(): Promise<SystemPrompt[]> {
  return withDatabase((db) => db.select<SystemPrompt>(LIST_SYSTEM_PROMPTS_SQL));
}

export async function updateSystemPrompt(
  id: number,
  changes: { name?: string; prompt?: string },
): Promise<SystemPrompt> {
  const columns: string[] = [];
  const values: string[] = [];
  if (changes.name !== undefined) {
    columns.push("name = ?");
    values.push(required(changes.name, NAME_EMPTY));
  }
  if (changes.prompt !== undefined) {
    columns.push("prompt = ?");
    values.push(required(changes.prompt, PROMPT_EMPTY));
  }
  if (columns.length === 0) throw new Error("No fields to update");
  return withDatabase(async (db) => {
    await db.execute(`UPDATE system_prompts SET ${columns.join(", ")} WHERE id = ?`, [...values, id]);
    const [row] = await db.select<SystemPrompt>(SELECT_SYSTEM_PROMPT_SQL, [id]);
    if (!row) throw new Error("System prompt not found after update");
    return row;
  });
}

export async function deleteSystemPrompt(id: number): Promise<void> {
  const result = await withDatabase((db) => db.execute(DELETE_SYSTEM_PROMPT_SQL, [id]));
  if (result.rowsAffected === 0) throw new Error("System prompt not found");
}
