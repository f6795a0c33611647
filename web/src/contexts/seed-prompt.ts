// The default system prompt, created at the first start. Only the overlay
// window seeds (both windows start together and would otherwise create it
// twice), and a prompt left by an interrupted earlier seeding is reused.
import { OMBRIX_DEFAULT_PROMPT, STORAGE_KEYS } from "@/config/constants";
import { createSystemPrompt, getAllSystemPrompts } from "@/lib/database";
import { safeLocalStorage } from "@/lib/storage";

export const DEFAULT_PROMPT_NAME = "Ombrix";

let seeding: Promise<string | null> | null = null;

async function seed(): Promise<string | null> {
  if (safeLocalStorage.getItem(STORAGE_KEYS.INITIAL_PROMPT_SEEDED) !== null) return null;
  const existing = (await getAllSystemPrompts()).find(
    (p) => p.name === DEFAULT_PROMPT_NAME && p.prompt === OMBRIX_DEFAULT_PROMPT,
  );
  const prompt = existing ?? (await createSystemPrompt({ name: DEFAULT_PROMPT_NAME, prompt: OMBRIX_DEFAULT_PROMPT }));
  safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, prompt.prompt);
  safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID, String(prompt.id));
  safeLocalStorage.setItem(STORAGE_KEYS.INITIAL_PROMPT_SEEDED, "true");
  return prompt.prompt;
}

/**
 * Seeds the default prompt unless that was done before. Resolves with the
 * prompt text when this call seeded it, null when there was nothing to do.
 * Calls while one runs share it; a failure lets the next call try again.
 */
export function seedDefaultPromptOnce(): Promise<string | null> {
  seeding ??= seed().finally(() => {
    seeding = null;
  });
  return seeding;
}
