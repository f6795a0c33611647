// Listen mode's question: the transcript's new part goes to the selected AI
// provider with the rolling summary, while a second request asks for the
// summary of the whole; the answer streams in, and the conversation so far
// is saved.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { generateConversationId, saveConversation } from "@/lib/database";
import { errorText } from "@/lib/error-text";
import { fetchAIResponse, streamAnswer } from "@/lib/functions";
import { isAbortError } from "@/lib/functions/send";
import {
  listenConversation,
  listenQuestion,
  listenSummaryRequest,
  type TranscriptSegment,
} from "@/lib/listen-transcript";
import { getConfiguredVariables, type ListenModeConfig } from "@/lib/storage";
import { useLatest } from "../useLatest";

/**
 * Reads a streamed answer to its end; a failure after sending is returned, not
 * thrown. A stopped question's answer ends with what had arrived.
 */
async function readAnswer(
  pieces: AsyncGenerator<string>,
  onText?: (added: string) => void,
): Promise<{ text: string; failure: unknown }> {
  const read = await streamAnswer({ pieces, onText });
  if (read.status === "failed") return { text: read.text, failure: read.error };
  if (read.status === "done") return { text: read.text, failure: null };
  return { text: "", failure: null };
}

interface ListenQuestionParts {
  transcript: { current(): TranscriptSegment[]; markSent(ids: ReadonlySet<string>): void };
  config: () => ListenModeConfig;
  context: { current(): string; keep(summary: string): void };
  /** Shows a failure, or clears it with null. */
  setError: (message: string | null) => void;
}

export function useListenQuestion(parts: ListenQuestionParts) {
  const appRef = useLatest(useAppContext());
  const partsRef = useLatest(parts);

  const [isProcessing, setIsProcessing] = useState(false);
  const [aiResponse, setAiResponse] = useState("");
  const isProcessingRef = useRef(false);
  const conversationId = useRef(generateConversationId("listen"));
  const question = useRef<AbortController | null>(null);
  const askCount = useRef(0);

  const setProcessing = useCallback((value: boolean) => {
    isProcessingRef.current = value;
    setIsProcessing(value);
  }, []);

  const askAI = useCallback(async () => {
    const { transcript, config, context, setError } = partsRef.current;
    const fresh = transcript.current().filter((s) => !s.isProcessed);
    if (fresh.length === 0) {
      setError("No new transcript to send. Wait for audio to be transcribed.");
      return;
    }
    const { answerPrompt, contextPrompt } = config();
    const summary = context.current();
    const userMessage = listenQuestion(answerPrompt, fresh, summary);
    const summaryRequest = listenSummaryRequest(contextPrompt, transcript.current(), summary);

    const { selectedAIProvider, allAiProviders, systemPrompt } = appRef.current;
    if (!selectedAIProvider.provider) {
      setError("No AI provider selected. Please configure one in Dev Space.");
      return;
    }
    const provider = allAiProviders.find((p) => p.id === selectedAIProvider.provider);
    if (!provider) {
      setError("Selected AI provider not found.");
      return;
    }

    question.current?.abort();
    const controller = new AbortController();
    question.current = controller;
    const ask = ++askCount.current;
    setProcessing(true);
    setAiResponse("");
    setError(null);

    try {
      const variables = (await getConfiguredVariables(provider.id, "ai")) ?? {};
      const request = (message: string) =>
        fetchAIResponse({
          provider,
          selectedProvider: { provider: provider.id, variables },
          systemPrompt: systemPrompt || undefined,
          history: [],
          userMessage: message,
          signal: controller.signal,
        });
      const [answer, summaryReply] = await Promise.all([
        readAnswer(request(userMessage), (added) => {
          if (ask === askCount.current) setAiResponse((r) => r + added);
        }),
        readAnswer(request(summaryRequest)),
      ]);
      // A newer question took over: it reports and saves for itself.
      if (ask !== askCount.current) return;

      transcript.markSent(new Set(fresh.map((s) => s.id)));
      setProcessing(false);
      if (question.current === controller) question.current = null;

      if (summaryReply.failure === null && summaryReply.text) context.keep(summaryReply.text);
      if (answer.failure !== null) setError(`AI request failed: ${errorText(answer.failure)}`);
      setAiResponse(answer.text);

      const saved = answer.failure === null && answer.text ? answer.text : null;
      try {
        await saveConversation(listenConversation(conversationId.current, transcript.current(), saved, Date.now()));
      } catch (err) {
        console.error("Failed to save listen mode conversation:", err);
      }
    } catch (err) {
      if (isAbortError(err) || ask !== askCount.current) return;
      setError(errorText(err) || "AI request failed");
      setProcessing(false);
    }
  }, [appRef, partsRef, setProcessing]);

  /** A new capture run: its questions go into a conversation of their own. */
  const startOver = useCallback(() => {
    setAiResponse("");
    conversationId.current = generateConversationId("listen");
  }, []);

  /** Ends the question being answered; what arrived stays. */
  const stop = useCallback(() => question.current?.abort(), []);

  /** Whether a question is being answered now, for callbacks that outlive a render. */
  const isAsking = useCallback(() => isProcessingRef.current, []);

  useEffect(() => () => question.current?.abort(), []);

  return { isProcessing, aiResponse, askAI, startOver, stop, isAsking };
}
