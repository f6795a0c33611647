// The stored system prompts and which one is active.
import { useCallback, useEffect, useState } from "react";
import { DEFAULT_SYSTEM_PROMPT, LEGACY_SELECTED_PROMPT_KEY, STORAGE_KEYS } from "@/config/constants";
import { useAppContext } from "@/contexts";
import {
  createSystemPrompt,
  deleteSystemPrompt,
  getAllSystemPrompts,
  updateSystemPrompt,
  type SystemPrompt,
} from "@/lib/database";
import { safeLocalStorage } from "@/lib/storage";
import { errorText } from "@/lib/error-text";

function storedSelection(): number | null {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID);
  if (!text) return null;
  const id = Number(text);
  return Number.isFinite(id) ? id : null;
}

export function useSystemPrompts() {
  const { setSystemPrompt } = useAppContext();
  const [prompts, setPrompts] = useState<SystemPrompt[]>([]);
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selectedPromptId, setSelectedPromptId] = useState<number | null>(storedSelection);

  const refreshPrompts = useCallback(async () => {
    setIsLoading(true);
    setError(null);
    try {
      setPrompts(await getAllSystemPrompts());
    } catch (err) {
      console.error("Error fetching system prompts:", err);
      setError(errorText(err, "Failed to fetch system prompts"));
    } finally {
      setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    void refreshPrompts();
  }, [refreshPrompts]);

  /** Makes `prompt` the active system prompt of both windows. */
  const activate = useCallback(
    (prompt: SystemPrompt) => {
      setSystemPrompt(prompt.prompt);
      setSelectedPromptId(prompt.id);
      safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, prompt.prompt);
      safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID, String(prompt.id));
      safeLocalStorage.removeItem(LEGACY_SELECTED_PROMPT_KEY);
    },
    [setSystemPrompt],
  );

  // The active prompt follows edits of its text, and a deleted one is let go.
  useEffect(() => {
    if (selectedPromptId === null || prompts.length === 0) return;
    const selected = prompts.find((p) => p.id === selectedPromptId);
    if (selected) {
      setSystemPrompt(selected.prompt);
      safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, selected.prompt);
      return;
    }
    setSelectedPromptId(null);
    safeLocalStorage.removeItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID);
    if (!safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT)) {
      setSystemPrompt(DEFAULT_SYSTEM_PROMPT);
      safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, DEFAULT_SYSTEM_PROMPT);
    }
  }, [prompts, selectedPromptId, setSystemPrompt]);

  const guarded = useCallback(
    async <T>(work: () => Promise<T>, fallback: string, log: string): Promise<T> => {
      setError(null);
      try {
        const result = await work();
        await refreshPrompts();
        return result;
      } catch (err) {
        console.error(log, err);
        setError(errorText(err, fallback));
        throw err;
      }
    },
    [refreshPrompts],
  );

  const createPrompt = useCallback(
    (input: { name: string; prompt: string }) =>
      guarded(() => createSystemPrompt(input), "Failed to create system prompt", "Error creating system prompt:"),
    [guarded],
  );
  const updatePrompt = useCallback(
    (id: number, input: { name?: string; prompt?: string }) =>
      guarded(() => updateSystemPrompt(id, input), "Failed to update system prompt", "Error updating system prompt:"),
    [guarded],
  );
  const deletePrompt = useCallback(
    (id: number) =>
      guarded(() => deleteSystemPrompt(id), "Failed to delete system prompt", "Error deleting system prompt:"),
    [guarded],
  );

  const handleSelectPrompt = useCallback(
    (id: number) => {
      const prompt = prompts.find((p) => p.id === id);
      if (prompt) activate(prompt);
    },
    [prompts, activate],
  );

  return {
    prompts,
    isLoading,
    error,
    selectedPromptId,
    createPrompt,
    updatePrompt,
    deletePrompt,
    refreshPrompts,
    clearError: () => setError(null),
    handleSelectPrompt,
    /** Makes a prompt active that may not be in the list yet (one just created). */
    activatePrompt: activate,
  };
}
