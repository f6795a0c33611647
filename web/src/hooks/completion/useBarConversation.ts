// The conversation the bar asks in: each answered exchange is saved into it,
// and it follows the dashboard, which may open another one or delete it.
import { useCallback, useEffect } from "react";
import { CONVERSATION_SELECTED_KEY } from "@/config/constants";
import { CONVERSATION_DELETED_EVENT } from "@/lib/conversation-notices";
import {
  generateConversationId,
  generateConversationTitle,
  generateMessageId,
  getConversationBesides,
  getConversationById,
  MESSAGE_ID_OFFSET,
  saveConversation,
  unionById,
  type ChatMessage,
  type Conversation,
} from "@/lib/database";
import { errorText } from "@/lib/error-text";
import type { AnswerRequest } from "./useAnswerRequest";
import type { CompletionState, CompletionStore } from "./useCompletionState";

export function useBarConversation({ stateRef, setState }: CompletionStore, request: AnswerRequest) {
  const saveExchange = useCallback(
    async (
      userText: string,
      answer: string,
      /** The conversation the exchange belongs to, as it was when the answer ended. */
      { currentConversationId, conversationHistory }: CompletionState = stateRef.current,
    ): Promise<boolean> => {
      if (!userText || !answer) {
        console.error("Cannot save conversation: missing message content");
        return false;
      }
      const id = currentConversationId ?? generateConversationId("chat");
      const now = Date.now();
      const messages: ChatMessage[] = [
        ...conversationHistory,
        { id: generateMessageId("user", now), role: "user", content: userText, timestamp: now },
        {
          id: generateMessageId("assistant", now + MESSAGE_ID_OFFSET),
          role: "assistant",
          content: answer,
          timestamp: now + MESSAGE_ID_OFFSET,
        },
      ];
      // Only what others added is read back: the messages this bar holds are saved as it holds them.
      let existing: Conversation | null = null;
      if (currentConversationId) {
        try {
          existing = await getConversationBesides(
            currentConversationId,
            messages.map((m) => m.id),
          );
        } catch (err) {
          console.error("Failed to get existing conversation:", err);
        }
      }
      const title =
        conversationHistory.length === 0
          ? generateConversationTitle(userText)
          : (existing?.title ?? generateConversationTitle(userText));
      // The dashboard may have continued this conversation meanwhile: keep its messages too.
      const merged = unionById(existing?.messages ?? [], messages);
      try {
        await saveConversation({ id, title, messages: merged, createdAt: existing?.createdAt ?? now, updatedAt: now });
        setState({ currentConversationId: id, conversationHistory: merged });
        return true;
      } catch (err) {
        console.error("Failed to save conversation:", err);
        setState({ error: "Failed to save conversation. Please try again." });
        return false;
      }
    },
    [stateRef, setState],
  );

  const startNewConversation = useCallback(() => {
    request.stop();
    setState({
      currentConversationId: null,
      conversationHistory: [],
      input: "",
      response: "",
      error: null,
      attachedFiles: [],
      isLoading: false,
    });
  }, [request, setState]);

  const loadConversation = useCallback(
    (conversation: Pick<Conversation, "id" | "messages">) => {
      setState({
        currentConversationId: conversation.id,
        conversationHistory: conversation.messages,
        input: "",
        response: "",
        error: null,
        isLoading: false,
      });
    },
    [setState],
  );

  useEffect(() => {
    const onDeleted = (e: Event) => {
      if ((e as CustomEvent).detail === stateRef.current.currentConversationId) startNewConversation();
    };
    window.addEventListener(CONVERSATION_DELETED_EVENT, onDeleted);
    return () => window.removeEventListener(CONVERSATION_DELETED_EVENT, onDeleted);
  }, [stateRef, startNewConversation]);

  useEffect(() => {
    const onStorage = async (e: StorageEvent) => {
      if (e.key !== CONVERSATION_SELECTED_KEY || !e.newValue) return;
      let id: unknown;
      try {
        id = (JSON.parse(e.newValue) as { id?: unknown }).id;
      } catch (err) {
        console.error("Failed to parse conversation selection:", err);
        return;
      }
      if (typeof id !== "string") return;
      let conversation: Conversation | null;
      try {
        conversation = await getConversationById(id);
      } catch (err) {
        console.error("Failed to open the conversation chosen in the dashboard:", err);
        setState({ error: `Could not open the conversation: ${errorText(err, "the database could not be read")}` });
        return;
      }
      if (conversation) loadConversation(conversation);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [loadConversation, setState]);

  return { saveExchange, startNewConversation, loadConversation };
}
