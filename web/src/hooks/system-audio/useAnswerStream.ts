// The AI's answer to a clip or a quick action: streamed into view, replaced by
// a newer question or cancelled by a stop, and joined to the conversation when
// it has come whole.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { errorText } from "@/lib/error-text";
import { fetchAIResponse, streamAnswer } from "@/lib/functions";
import { getConfiguredVariables } from "@/lib/storage";
import type { historyOf } from "@/lib/system-audio";
import { useLatest } from "../useLatest";

export type History = ReturnType<typeof historyOf>;

export interface AnswerStreamDeps {
  setError: (error: string) => void;
  /** What a cleared error shows. */
  endReasonNow: () => string;
  addExchange: (question: string, answer: string, time: number) => void;
}

export function useAnswerStream(deps: AnswerStreamDeps) {
  const app = useAppContext();
  const latest = useLatest({ app, deps });
  const [isAIProcessing, setIsAIProcessing] = useState(false);
  const [lastAIResponse, setLastAIResponse] = useState("");
  const controllerRef = useRef<AbortController | null>(null);

  const answer = useCallback(
    async (question: string, systemPrompt: string, history: History, images: string[]) => {
      controllerRef.current?.abort();
      const controller = new AbortController();
      controllerRef.current = controller;
      const isCurrent = () => controllerRef.current === controller;
      const { setError, endReasonNow, addExchange } = latest.current.deps;
      setIsAIProcessing(true);
      setLastAIResponse("");
      setError(endReasonNow());

      try {
        const { selectedAIProvider, allAiProviders } = latest.current.app;
        if (!selectedAIProvider.provider) {
          setError("No AI provider selected.");
          return;
        }
        const provider = allAiProviders.find((p) => p.id === selectedAIProvider.provider);
        if (!provider) {
          setError("AI provider config not found.");
          return;
        }
        const variables = (await getConfiguredVariables(provider.id, "ai")) ?? {};
        // An answer replaced by a newer one (or stopped) is no longer shown,
        // but what it brought to its end still joins the conversation.
        const read = await streamAnswer({
          pieces: fetchAIResponse({
            provider,
            selectedProvider: { provider: provider.id, variables },
            systemPrompt,
            history,
            userMessage: question,
            imagesBase64: images,
            signal: controller.signal,
          }),
          onText: (added) => {
            if (isCurrent()) setLastAIResponse((shown) => shown + added);
          },
        });
        if (read.status === "stale") return;
        const whole = read.text;
        if (read.status === "failed") {
          // Shown as the error, with what arrived before it; nothing is saved.
          if (isCurrent()) {
            setError(errorText(read.error, "Failed to get AI response"));
            setLastAIResponse(whole);
          }
          return;
        }
        const rest = isCurrent() ? read.rest : "";
        setLastAIResponse((shown) => shown + rest);
        if (whole) addExchange(question, whole, Date.now());
      } catch (err) {
        console.error("Failed to get AI response:", err);
        if (isCurrent()) setError("Failed to get AI response");
      } finally {
        if (isCurrent()) {
          controllerRef.current = null;
          setIsAIProcessing(false);
        }
      }
    },
    [latest],
  );

  /** The answer in flight ends; what it shows stays until `clear` or `endBusy`. */
  const cancel = useCallback(() => {
    controllerRef.current?.abort();
    controllerRef.current = null;
  }, []);
  /** No answer is shown as running. */
  const endBusy = useCallback(() => setIsAIProcessing(false), []);
  /** No answer is shown. */
  const clear = useCallback(() => {
    setIsAIProcessing(false);
    setLastAIResponse("");
  }, []);

  useEffect(() => cancel, [cancel]);

  return { isAIProcessing, lastAIResponse, answer, cancel, endBusy, clear };
}
