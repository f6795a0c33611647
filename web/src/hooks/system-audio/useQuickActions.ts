// The assistant's quick actions: a list kept in storage, each asking the AI
// about the conversation so far with the action as the question.
import { useCallback, useRef, useState } from "react";
import type { Conversation } from "@/lib/database";
import { readQuickActions, writeQuickActions } from "@/lib/storage";
import { historyOf, oldestFirst } from "@/lib/system-audio";
import { useLatest } from "../useLatest";
import type { History } from "./useAnswerStream";

export interface QuickActionsDeps {
  setError: (error: string) => void;
  systemPromptNow: () => string;
  conversationNow: () => Conversation;
  lastTranscriptionNow: () => string;
  addUserMessage: (text: string, time: number) => void;
  answer: (question: string, systemPrompt: string, history: History, images: string[]) => Promise<void>;
}

export function useQuickActions(deps: QuickActionsDeps) {
  const latest = useLatest(deps);
  const [quickActions, setList] = useState<string[]>(readQuickActions);
  const [isManagingQuickActions, setIsManagingQuickActions] = useState(false);
  const [showQuickActions, setShowQuickActions] = useState(true);
  /** The list as last rendered, or as last changed since: a second change builds on the first. */
  const listRef = useRef(quickActions);
  listRef.current = quickActions;

  const setQuickActions = useCallback((actions: string[]) => {
    listRef.current = actions;
    setList(actions);
    writeQuickActions(actions);
  }, []);
  const addQuickAction = useCallback(
    (action: string) => {
      if (!action || listRef.current.includes(action)) return;
      setQuickActions([...listRef.current, action]);
    },
    [setQuickActions],
  );
  const removeQuickAction = useCallback(
    (action: string) => setQuickActions(listRef.current.filter((a) => a !== action)),
    [setQuickActions],
  );

  /**
   * Asks with `action` as the question. The last transcription goes with the
   * history (and into the conversation) when the conversation does not end with it.
   */
  const handleQuickActionClick = useCallback(
    async (action: string) => {
      const { setError, systemPromptNow, conversationNow, lastTranscriptionNow, addUserMessage, answer } =
        latest.current;
      setError("");
      const conversation = conversationNow();
      const systemPrompt = systemPromptNow();
      const history = historyOf(conversation);
      const transcription = lastTranscriptionNow();
      const newest = oldestFirst(conversation.messages).at(-1);
      if (transcription.trim() && (!newest || newest.content !== transcription)) {
        history.push({ role: "user", content: transcription });
        addUserMessage(transcription, Date.now());
      }
      await answer(action, systemPrompt, history, []);
    },
    [latest],
  );

  return {
    quickActions,
    isManagingQuickActions,
    showQuickActions,
    addQuickAction,
    removeQuickAction,
    setIsManagingQuickActions,
    setShowQuickActions,
    handleQuickActionClick,
  };
}
