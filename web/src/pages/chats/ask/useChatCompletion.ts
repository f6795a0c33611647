// The conversation page's ask flow: a follow-up question streamed and saved in the page.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { MAX_FILES } from "@/config/constants";
import { useAppContext } from "@/contexts";
import {
  MESSAGE_ID_OFFSET,
  generateConversationTitle,
  generateMessageId,
  generateRequestId,
  getConversationBesides,
  getConversationById,
  saveConversation,
  unionById,
  type AttachedFile,
  type ChatMessage,
  type Conversation,
} from "@/lib/database";
import { errorText } from "@/lib/error-text";
import { createGrowthLog, grow, type MessageGrowth } from "@/lib/markdown/growth";
import { fetchAIResponse, requestProviders, selectedProviderRecord, streamAnswer } from "@/lib/functions";
import { scrollPageToEnd } from "@/layouts";
import { getResponseSettings } from "@/lib/storage";
import { screenshotAttachment } from "@/lib/attachments";
import { useImageInput } from "@/hooks/useImageInput";
import { useScreenshotCapture } from "@/hooks/useScreenshotCapture";

export const SAVE_FAILED = "Failed to save conversation. Please try again.";

export function useChatCompletion(
  conversationId: string | undefined,
  conversation: Conversation | null,
  setConversation: (c: Conversation | null) => void,
) {
  const app = useAppContext();
  const [input, setInput] = useState("");
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  /** How the answer being streamed grew, for its renderer. */
  const [answerGrowth, setAnswerGrowth] = useState<MessageGrowth | null>(null);
  const [attachedFiles, setAttachedFiles] = useState<AttachedFile[]>([]);
  const [micOpen, setMicOpen] = useState(false);
  const [isRecording, setIsRecording] = useState(false);
  const [isFilesPopoverOpen, setIsFilesPopoverOpen] = useState(false);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const messagesEndRef = useRef<HTMLDivElement>(null);

  const currentRequest = useRef<string | null>(null);
  const abortRef = useRef<AbortController | null>(null);
  // The latest values for callbacks that outlive a render (events, timers).
  const latest = useRef({ app, conversation, attachedFiles, input });
  latest.current = { app, conversation, attachedFiles, input };

  const scrollToEnd = useCallback(() => {
    if (getResponseSettings().autoScroll) scrollPageToEnd(messagesEndRef.current);
  }, []);

  const submit = useCallback(
    async (given?: string) => {
      const { app, conversation, attachedFiles, input } = latest.current;
      const question = given ?? input;
      if (!question.trim() && attachedFiles.length === 0) return;
      const message = question.trim() || (attachedFiles.length > 0 ? app.screenshotConfiguration.autoPrompt : "");
      if (given !== undefined) setInput(given);

      const requestId = generateRequestId();
      currentRequest.current = requestId;
      abortRef.current?.abort();
      const abort = new AbortController();
      abortRef.current = abort;
      const live = () => currentRequest.current === requestId && !abort.signal.aborted;

      const before = conversation?.messages ?? [];
      const history = before.map(({ role, content }) => ({ role, content }));
      const images = attachedFiles.filter((f) => f.type.startsWith("image/")).map((f) => f.base64);

      const provider = selectedProviderRecord(app.selectedAIProvider, app.allAiProviders);
      if (typeof provider === "string") {
        setError(provider);
        return;
      }

      const t = Date.now();
      const userMessage: ChatMessage = {
        id: generateMessageId("user", t),
        role: "user",
        content: message,
        timestamp: t,
      };
      const base: Conversation = conversation ?? {
        id: conversationId ?? "",
        title: "",
        messages: [],
        createdAt: t,
        updatedAt: t,
      };
      const show = (extra: ChatMessage[]) => setConversation({ ...base, messages: [...before, userMessage, ...extra] });
      show([]);
      setInput("");
      setAttachedFiles([]);
      setIsLoading(true);
      setError(null);
      window.setTimeout(scrollToEnd, 100);

      try {
        const providers = await requestProviders(provider, app.allAiProviders, images.length > 0);

        const assistantAt = t + MESSAGE_ID_OFFSET;
        const assistant = (content: string): ChatMessage => ({
          id: generateMessageId("assistant", assistantAt),
          role: "assistant",
          content,
          timestamp: assistantAt,
        });
        let shown = "";
        const growth = createGrowthLog();
        setAnswerGrowth({ messageId: assistant("").id, log: growth });
        const read = await streamAnswer({
          pieces: fetchAIResponse({
            ...providers,
            systemPrompt: app.systemPrompt || null,
            history,
            userMessage: message,
            imagesBase64: images,
            signal: abort.signal,
          }),
          signal: abort.signal,
          isCurrent: () => currentRequest.current === requestId,
          onText: (added) => {
            shown = grow(growth, shown, added);
            show([assistant(shown)]);
            scrollToEnd();
          },
        });
        if (read.status === "stale") return;
        const answer = read.text;
        if (read.status === "failed") {
          // A failure after sending came as the answer's last piece: it shows as the error only.
          show(answer ? [assistant(answer)] : []);
          setIsLoading(false);
          setError(errorText(read.error, "An error occurred"));
          return;
        }
        if (read.rest) {
          const whole = shown.length + read.rest.length === answer.length;
          show([assistant(whole ? grow(growth, shown, read.rest) : answer)]);
          scrollToEnd();
        }
        if (!live()) return;
        setIsLoading(false);
        window.setTimeout(() => inputRef.current?.focus(), 100);
        if (!answer) return;

        const ours = [...before, userMessage, assistant(answer)];
        let stored: Conversation | null = null;
        try {
          // Only what others added is read back, not the messages this page holds.
          stored = conversationId
            ? await getConversationBesides(
                conversationId,
                ours.map((m) => m.id),
              )
            : null;
        } catch (err) {
          console.error("Failed to get existing conversation:", err);
        }
        try {
          const saved = await saveConversation({
            id: conversationId ?? base.id,
            title: stored?.title || conversation?.title || generateConversationTitle(message),
            createdAt: stored?.createdAt || conversation?.createdAt || t,
            updatedAt: t,
            // The overlay may have added to this conversation meanwhile: keep its messages too.
            messages: unionById(stored?.messages ?? [], ours),
          });
          const readBack = await getConversationById(saved.id);
          if (currentRequest.current === requestId) setConversation(readBack ?? saved);
        } catch (err) {
          console.error("Failed to save conversation:", err);
          setError(SAVE_FAILED);
        }
      } catch (err) {
        if (!live()) return;
        setError(errorText(err, "An error occurred"));
        setIsLoading(false);
      }
    },
    [conversationId, scrollToEnd, setConversation],
  );

  // Leaving the page ends the running request.
  useEffect(
    () => () => {
      abortRef.current?.abort();
      currentRequest.current = null;
    },
    [],
  );

  const { handleFileSelect, handlePaste } = useImageInput(() => latest.current.attachedFiles, setAttachedFiles);

  const handleKeyPress = useCallback(
    (e: KeyboardEvent<HTMLTextAreaElement>) => {
      if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
      e.preventDefault();
      if (!isLoading && latest.current.input.trim()) void submit();
    },
    [isLoading, submit],
  );

  const removeFile = useCallback((id: string) => setAttachedFiles((list) => list.filter((f) => f.id !== id)), []);
  const onRemoveAllFiles = useCallback(() => {
    setAttachedFiles([]);
    setIsFilesPopoverOpen(false);
  }, []);

  /** Attaches a screenshot; with a prompt, asks at once. */
  const attachScreenshot = useCallback(
    (base64: string, prompt?: string) => {
      try {
        if (latest.current.attachedFiles.length >= MAX_FILES) {
          setError(`You can only upload ${MAX_FILES} files`);
          return;
        }
        const files = [...latest.current.attachedFiles, screenshotAttachment(base64)];
        latest.current.attachedFiles = files;
        setAttachedFiles(files);
        if (prompt) {
          setInput(prompt);
          latest.current.input = prompt;
          window.setTimeout(() => void submit(prompt), 100);
        }
      } catch (err) {
        console.error("Failed to process screenshot:", err);
        setError(errorText(err, "An error occurred processing screenshot"));
        setIsLoading(false);
      }
    },
    [submit],
  );

  const { captureScreenshot, isScreenshotLoading } = useScreenshotCapture({
    screenshotConfiguration: app.screenshotConfiguration,
    handleScreenshotSubmit: attachScreenshot,
    onError: setError,
  });

  return {
    input,
    setInput,
    isLoading,
    error,
    answerGrowth,
    attachedFiles,
    removeFile,
    onRemoveAllFiles,
    handleFileSelect,
    handlePaste,
    handleKeyPress,
    submit,
    captureScreenshot,
    isScreenshotLoading,
    screenshotConfiguration: app.screenshotConfiguration,
    micOpen,
    setMicOpen,
    isRecording,
    setIsRecording,
    isFilesPopoverOpen,
    setIsFilesPopoverOpen,
    inputRef,
    messagesEndRef,
  };
}

export type ChatCompletion = ReturnType<typeof useChatCompletion>;
