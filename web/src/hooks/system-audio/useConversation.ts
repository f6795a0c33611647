// The conversation of the assistant's run: its exchanges as they come, saved
// once it has not changed for CONVERSATION_SAVE_DEBOUNCE_MS, in time order,
// and at the latest when the assistant goes away.
import { useCallback, useEffect, useState } from "react";
import { CONVERSATION_SAVE_DEBOUNCE_MS, saveConversation, type Conversation } from "@/lib/database";
import {
  createSaveQueue,
  EMPTY_CONVERSATION,
  isSavable,
  newConversation,
  storedForm,
  withExchange,
  withUserMessage,
} from "@/lib/system-audio";
import { useLatest } from "../useLatest";

export function useConversation() {
  const [conversation, setConversation] = useState<Conversation>(EMPTY_CONVERSATION);
  const latest = useLatest(conversation);
  const [saveQueue] = useState(() =>
    createSaveQueue((c) => saveConversation(storedForm(c)), CONVERSATION_SAVE_DEBOUNCE_MS),
  );

  useEffect(() => {
    saveQueue.schedule(isSavable(conversation) ? conversation : null);
  }, [conversation, saveQueue]);
  useEffect(() => () => saveQueue.flush(), [saveQueue]);

  /** A new conversation (a new run or "New"): the previous one's waiting save is written. */
  const begin = useCallback(() => setConversation(newConversation()), []);
  const addExchange = useCallback(
    (question: string, answer: string, time: number) => setConversation((c) => withExchange(c, question, answer, time)),
    [],
  );
  const addUserMessage = useCallback(
    (text: string, time: number) => setConversation((c) => withUserMessage(c, text, time)),
    [],
  );
  /** The conversation as last rendered. */
  const conversationNow = useCallback(() => latest.current, [latest]);

  return { conversation, begin, addExchange, addUserMessage, conversationNow };
}
