// Asking in the bar: a question (with its images) goes to the selected
// provider, its answer streams into the panel, and an answered exchange is
// saved into the conversation.
import { useCallback, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { useAppContext } from "@/contexts";
import { nextPaint } from "@/lib/after-paint";
import { errorText } from "@/lib/error-text";
import { createGrowthLog, grow } from "@/lib/markdown/growth";
import { fetchAIResponse, requestProviders, selectedProviderRecord, streamAnswer } from "@/lib/functions";
import { preloadMarkdown } from "@/components/Markdown";
import { useLatest } from "../useLatest";
import type { AnswerRequest } from "./useAnswerRequest";
import type { CompletionState, CompletionStore } from "./useCompletionState";

export interface AskOptions {
  /** The text shown in the field while asking. */
  input: string;
  userMessage: string;
  images: string[];
  /** Use the separate image provider whenever it is configured (screenshot questions). */
  alwaysImageProvider: boolean;
  /** What a successful save clears besides the answer. */
  clearFilesOnSave: boolean;
}

interface AskFlowParts {
  store: CompletionStore;
  request: AnswerRequest;
  /** Saves an answered exchange into the conversation it was asked in; true when saved. */
  saveExchange: (userText: string, answer: string, conversation: CompletionState) => Promise<boolean>;
  /** Gives the question field the focus again. */
  focusInput: () => void;
}

export function useAskFlow({ store: { stateRef, setState }, request, saveExchange, focusInput }: AskFlowParts) {
  const appRef = useLatest(useAppContext());

  const ask = useCallback(
    async (options: AskOptions) => {
      const { signal, isCurrent } = request.begin();

      const history = stateRef.current.conversationHistory.map((m) => ({ role: m.role, content: m.content }));
      const { selectedAIProvider, allAiProviders, systemPrompt } = appRef.current;
      const provider = selectedProviderRecord(selectedAIProvider, allAiProviders);
      if (typeof provider === "string") {
        setState({ input: options.input, error: provider });
        return;
      }
      preloadMarkdown();
      const growth = createGrowthLog();
      setState({ input: options.input, isLoading: true, error: null, response: "", responseGrowth: growth });

      let providers: Awaited<ReturnType<typeof requestProviders>>;
      try {
        providers = await requestProviders(
          provider,
          allAiProviders,
          options.images.length > 0 || options.alwaysImageProvider,
        );
      } catch (err) {
        if (isCurrent()) setState({ isLoading: false, error: errorText(err, "An error occurred"), response: "" });
        return;
      }
      if (!isCurrent()) return;
      const read = await streamAnswer({
        pieces: fetchAIResponse({
          ...providers,
          systemPrompt: systemPrompt || undefined,
          history,
          userMessage: options.userMessage,
          imagesBase64: options.images,
          signal,
        }),
        signal,
        isCurrent,
        onText: (added) => setState((s) => ({ response: grow(growth, s.response, added) })),
      });
      if (read.status === "stale") return;
      const answer = read.text;
      if (read.status === "failed") {
        // What arrived before the failure stays shown; nothing is saved.
        setState({ isLoading: false, error: errorText(read.error, "An error occurred"), response: answer });
        return;
      }
      // Append the pieces not shown yet instead of replacing the answer with
      // an equal copy: comparing that copy with what is shown would read the
      // whole answer again. The end is rendered at once, in this task: left
      // to a task of its own, it would often come after the next frame and
      // be painted a frame later.
      const { rest } = read;
      flushSync(() =>
        setState((s) => ({
          isLoading: false,
          response: s.response.length + rest.length === answer.length ? grow(growth, s.response, rest) : answer,
        })),
      );
      request.finish();
      focusInput();
      if (answer === "") return;
      // The answer's end is painted first: the save, and the render that
      // follows it, would otherwise hold that paint back.
      const conversation = stateRef.current;
      await nextPaint();
      if (await saveExchange(options.userMessage, answer, conversation)) {
        setState(options.clearFilesOnSave ? { input: "", attachedFiles: [] } : { input: "" });
      }
    },
    [appRef, focusInput, request, saveExchange, setState, stateRef],
  );

  const submit = useCallback(
    async (text?: string) => {
      const question = text ?? stateRef.current.input;
      const files = stateRef.current.attachedFiles;
      if (!question.trim() && files.length === 0) return;
      await ask({
        input: text ?? stateRef.current.input,
        userMessage: question.trim() || appRef.current.screenshotConfiguration.autoPrompt,
        images: files.filter((f) => f.type.startsWith("image/")).map((f) => f.base64),
        alwaysImageProvider: false,
        clearFilesOnSave: true,
      });
    },
    [appRef, ask, stateRef],
  );

  const cancel = useCallback(() => {
    request.stop();
    setState({ isLoading: false });
  }, [request, setState]);

  const handleKeyPress = useCallback(
    (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
      e.preventDefault();
      if (!stateRef.current.isLoading && stateRef.current.input.trim()) void submit();
    },
    [stateRef, submit],
  );

  return { ask, submit, cancel, handleKeyPress };
}
