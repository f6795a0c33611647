// The overlay's ask flow: the question, its images, the streamed answer and
// the conversation it is saved into.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { CONVERSATION_SELECTED_KEY, MAX_FILES } from "@/config/constants";
import { useAppContext } from "@/contexts";
import { nextPaint } from "@/lib/after-paint";
import { CONVERSATION_DELETED_EVENT } from "@/lib/conversation-notices";
import {
  generateConversationId,
  generateConversationTitle,
  generateMessageId,
  generateRequestId,
  getConversationById,
  MESSAGE_ID_OFFSET,
  saveConversation,
  unionById,
  type AttachedFile,
  type ChatMessage,
  type Conversation,
} from "@/lib/database";
import { fetchAIResponse, requestProviders, selectedProviderRecord, streamAnswer } from "@/lib/functions";
import { fileAttachment, screenshotAttachment } from "@/lib/attachments";
import { isListenModeCapturing } from "@/lib/listen-mode";
import { subscribeShortcutEvent } from "@/lib/shortcuts/bridge";
import { getResponseSettings } from "@/lib/storage";
import { preloadMarkdown } from "@/components/Markdown";
import { useGlobalShortcuts } from "./useGlobalShortcuts";
import { useImageInput } from "./useImageInput";
import { useScreenshotCapture } from "./useScreenshotCapture";
import { useWindowResize } from "./useWindowResize";

export interface CompletionState {
  input: string;
  response: string;
  isLoading: boolean;
  error: string | null;
  attachedFiles: AttachedFile[];
  currentConversationId: string | null;
  conversationHistory: ChatMessage[];
}

const START: CompletionState = {
  input: "",
  response: "",
  isLoading: false,
  error: null,
  attachedFiles: [],
  currentConversationId: null,
  conversationHistory: [],
};

export const FOCUS_AFTER_MS = 100;
export const SCROLL_STEP_PX = 100;
const errorText = (err: unknown, fallback: string) =>
  (err instanceof Error ? err.message : typeof err === "string" ? err : "") || fallback;

interface AskOptions {
  /** The text shown in the field while asking. */
  input: string;
  userMessage: string;
  images: string[];
  /** Use the separate image provider whenever it is configured (screenshot questions). */
  alwaysImageProvider: boolean;
  /** What a successful save clears besides the answer. */
  clearFilesOnSave: boolean;
}

export function useCompletion() {
  const app = useAppContext();
  const { resizeWindow } = useWindowResize();
  const shortcuts = useGlobalShortcuts();

  const [state, setStateRecord] = useState<CompletionState>(START);
  const stateRef = useRef(state);
  stateRef.current = state;
  const setState = useCallback((update: Partial<CompletionState> | ((s: CompletionState) => Partial<CompletionState>)) => {
    setStateRecord((s) => ({ ...s, ...(typeof update === "function" ? update(s) : update) }));
  }, []);

  const [keepEngaged, setKeepEngaged] = useState(false);
  const [micOpen, setMicOpen] = useState(false);
  const [enableVAD, setEnableVAD] = useState(false);
  const [messageHistoryOpen, setMessageHistoryOpen] = useState(false);
  const [isFilesPopoverOpen, setIsFilesPopoverOpen] = useState(false);

  const requestId = useRef<string | null>(null);
  const abort = useRef<AbortController | null>(null);
  const inputRef = useRef<HTMLTextAreaElement | HTMLInputElement | null>(null);
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);

  const appRef = useRef(app);
  appRef.current = app;
  const keepEngagedRef = useRef(keepEngaged);
  keepEngagedRef.current = keepEngaged;

  const isPopoverOpen = state.isLoading || state.response !== "" || state.error !== null || keepEngaged;

  const focusInput = useCallback(() => {
    setTimeout(() => inputRef.current?.focus(), FOCUS_AFTER_MS);
  }, []);

  // ---- saving ----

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
      let existing: Conversation | null = null;
      if (currentConversationId) {
        try {
          existing = await getConversationById(currentConversationId);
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
    [setState],
  );

  // ---- asking ----

  const ask = useCallback(
    async (options: AskOptions) => {
      const id = generateRequestId();
      requestId.current = id;
      abort.current?.abort();
      const controller = new AbortController();
      abort.current = controller;
      const isCurrent = () => requestId.current === id && !controller.signal.aborted;

      const history = stateRef.current.conversationHistory.map((m) => ({ role: m.role, content: m.content }));
      const { selectedAIProvider, allAiProviders, systemPrompt } = appRef.current;
      const provider = selectedProviderRecord(selectedAIProvider, allAiProviders);
      if (typeof provider === "string") {
        setState({ input: options.input, error: provider });
        return;
      }
      preloadMarkdown();
      setState({ input: options.input, isLoading: true, error: null, response: "" });

      let providers: Awaited<ReturnType<typeof requestProviders>>;
      try {
        providers = await requestProviders(provider, allAiProviders, options.images.length > 0 || options.alwaysImageProvider);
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
          signal: controller.signal,
        }),
        signal: controller.signal,
        isCurrent,
        onText: (added) => setState((s) => ({ response: s.response + added })),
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
          response: s.response.length + rest.length === answer.length ? s.response + rest : answer,
        })),
      );
      requestId.current = null;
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
    [focusInput, saveExchange, setState],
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
    [ask],
  );

  const cancel = useCallback(() => {
    abort.current?.abort();
    abort.current = null;
    requestId.current = null;
    setState({ isLoading: false });
  }, [setState]);

  const reset = useCallback(() => {
    if (keepEngagedRef.current) return;
    cancel();
    setState({ input: "", response: "", error: null, attachedFiles: [] });
  }, [cancel, setState]);

  const startNewConversation = useCallback(() => {
    abort.current?.abort();
    requestId.current = null;
    setState({
      currentConversationId: null,
      conversationHistory: [],
      input: "",
      response: "",
      error: null,
      attachedFiles: [],
      isLoading: false,
    });
  }, [setState]);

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

  // ---- attachments ----

  const addFile = useCallback(
    async (file: File) => {
      try {
        const attachment = await fileAttachment(file);
        setState((s) => ({ attachedFiles: [...s.attachedFiles, attachment] }));
      } catch (err) {
        console.error("Failed to process file:", err);
      }
    },
    [setState],
  );
  const removeFile = useCallback(
    (id: string) => setState((s) => ({ attachedFiles: s.attachedFiles.filter((f) => f.id !== id) })),
    [setState],
  );
  const clearFiles = useCallback(() => setState({ attachedFiles: [] }), [setState]);
  const onRemoveAllFiles = useCallback(() => {
    clearFiles();
    setIsFilesPopoverOpen(false);
  }, [clearFiles]);

  const { handleFileSelect, handlePaste } = useImageInput(
    () => stateRef.current.attachedFiles,
    (update) => setState((s) => ({ attachedFiles: update(s.attachedFiles) })),
  );

  const handleKeyPress = useCallback(
    (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
      e.preventDefault();
      if (!stateRef.current.isLoading && stateRef.current.input.trim()) void submit();
    },
    [submit],
  );

  // ---- screenshots ----

  const handleScreenshotSubmit = useCallback(
    async (base64: string, prompt?: string) => {
      if (stateRef.current.attachedFiles.length >= MAX_FILES) {
        setState({ error: `You can only upload ${MAX_FILES} files` });
        return;
      }
      try {
        if (!prompt) {
          setState((s) => ({ attachedFiles: [...s.attachedFiles, screenshotAttachment(base64)] }));
          return;
        }
        await ask({ input: prompt, userMessage: prompt, images: [base64], alwaysImageProvider: true, clearFilesOnSave: false });
      } catch (err) {
        console.error("Failed to process screenshot:", err);
        setState({ error: errorText(err, "An error occurred processing screenshot"), isLoading: false });
      }
    },
    [ask, setState],
  );

  const { captureScreenshot, isScreenshotLoading } = useScreenshotCapture({
    screenshotConfiguration: app.screenshotConfiguration,
    handleScreenshotSubmit,
    onError: (message) => setState({ error: message }),
  });

  // ---- automatic behaviour ----

  const expanded = isPopoverOpen || micOpen || messageHistoryOpen || isFilesPopoverOpen;
  useEffect(() => {
    void resizeWindow(expanded);
  }, [expanded, resizeWindow]);

  // The panel follows the answer's end. It scrolls in the next frame, which
  // lays the page out anyway: reading the answer's height at once would lay it
  // out for each piece, and again in the frame after the renders that follow.
  useEffect(() => {
    if (!state.response || keepEngaged || !getResponseSettings().autoScroll) return;
    const frame = requestAnimationFrame(() => {
      const el = scrollAreaRef.current;
      el?.scrollTo?.({ top: el.scrollHeight, behavior: "smooth" });
    });
    return () => cancelAnimationFrame(frame);
  }, [state.response, keepEngaged]);

  useEffect(() => {
    if (!isPopoverOpen) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        e.stopPropagation();
        scrollAreaRef.current?.scrollBy?.({ top: e.key === "ArrowDown" ? SCROLL_STEP_PX : -SCROLL_STEP_PX, behavior: "smooth" });
      } else if ((e.ctrlKey || e.metaKey) && e.key === "k") {
        e.preventDefault();
        setKeepEngaged((k) => !k);
        focusInput();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [isPopoverOpen, focusInput]);

  useEffect(() => {
    const onDeleted = (e: Event) => {
      if ((e as CustomEvent).detail === stateRef.current.currentConversationId) startNewConversation();
    };
    window.addEventListener(CONVERSATION_DELETED_EVENT, onDeleted);
    return () => window.removeEventListener(CONVERSATION_DELETED_EVENT, onDeleted);
  }, [startNewConversation]);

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

  useEffect(
    () =>
      subscribeShortcutEvent("listenModeQuery", () => {
        if (isListenModeCapturing()) return;
        const s = stateRef.current;
        if (!s.isLoading && (s.input.trim() || s.attachedFiles.length > 0)) void submit();
      }),
    [submit],
  );

  useEffect(() => {
    shortcuts.registerInputRef(inputRef);
    shortcuts.registerAudioCallback(() => {
      setEnableVAD((v) => !v);
      setMicOpen((v) => !v);
    });
    shortcuts.registerScreenshotCallback(captureScreenshot);
  }, [shortcuts, captureScreenshot]);

  useEffect(() => () => abort.current?.abort(), []);

  return {
    ...state,
    setInput: (input: string) => {
      // An answer is likely to follow: have its renderer ready.
      preloadMarkdown();
      setState({ input });
    },
    setResponse: (response: string) => setState({ response }),
    addFile,
    removeFile,
    clearFiles,
    submit,
    cancel,
    reset,
    setState,
    enableVAD,
    setEnableVAD,
    micOpen,
    setMicOpen,
    loadConversation,
    startNewConversation,
    messageHistoryOpen,
    setMessageHistoryOpen,
    screenshotConfiguration: app.screenshotConfiguration,
    setScreenshotConfiguration: app.setScreenshotConfiguration,
    handleScreenshotSubmit,
    handleFileSelect,
    handleKeyPress,
    handlePaste,
    isPopoverOpen,
    scrollAreaRef,
    resizeWindow,
    isFilesPopoverOpen,
    setIsFilesPopoverOpen,
    onRemoveAllFiles,
    inputRef,
    captureScreenshot,
    isScreenshotLoading,
    keepEngaged,
    setKeepEngaged,
  };
}

export type Completion = ReturnType<typeof useCompletion>;
