// The overlay's ask flow: the question, its images, the streamed answer and
// the conversation it is saved into. Each part is a hook of its own in
// ./completion; this one puts them together for the bar.
import { useCallback, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { preloadMarkdown } from "@/components/Markdown";
import { useAnswerPanel } from "./completion/useAnswerPanel";
import { useAnswerRequest } from "./completion/useAnswerRequest";
import { useAskFlow } from "./completion/useAskFlow";
import { useBarAttachments } from "./completion/useBarAttachments";
import { useBarConversation } from "./completion/useBarConversation";
import { useBarShortcuts } from "./completion/useBarShortcuts";
import { useCompletionState } from "./completion/useCompletionState";

export type { CompletionState } from "./completion/useCompletionState";
export { SCROLL_STEP_PX } from "./completion/useAnswerPanel";

export const FOCUS_AFTER_MS = 100;

export function useCompletion() {
  const app = useAppContext();
  const store = useCompletionState();
  const { state, stateRef, setState } = store;
  const request = useAnswerRequest();

  const inputRef = useRef<HTMLTextAreaElement | HTMLInputElement | null>(null);
  // The field takes the focus back a moment later, unless the user has put it
  // elsewhere meanwhile (opened the conversation's popover, pressed a button):
  // taking it from there would close what they just opened.
  const focusInput = useCallback(() => {
    const before = document.activeElement;
    setTimeout(() => {
      const now = document.activeElement;
      if (now === before || now === null || now === document.body) inputRef.current?.focus();
    }, FOCUS_AFTER_MS);
  }, []);

  const [micOpen, setMicOpen] = useState(false);
  const [enableVAD, setEnableVAD] = useState(false);
  const toggleMicrophone = useCallback(() => {
    setEnableVAD((v) => !v);
    setMicOpen((v) => !v);
  }, []);

  const conversation = useBarConversation(store, request);
  const asking = useAskFlow({ store, request, saveExchange: conversation.saveExchange, focusInput });
  const attachments = useBarAttachments(store, asking.ask);
  const panel = useAnswerPanel({
    store,
    otherPopoverOpen: micOpen || attachments.isFilesPopoverOpen,
    focusInput,
    cancel: asking.cancel,
  });
  useBarShortcuts({
    stateRef,
    submit: asking.submit,
    inputRef,
    toggleMicrophone,
    captureScreenshot: attachments.captureScreenshot,
  });

  return {
    ...state,
    setInput: (input: string) => {
      // An answer is likely to follow: have its renderer ready.
      preloadMarkdown();
      setState({ input });
    },
    setResponse: (response: string) => setState({ response }),
    addFile: attachments.addFile,
    removeFile: attachments.removeFile,
    clearFiles: attachments.clearFiles,
    submit: asking.submit,
    cancel: asking.cancel,
    reset: panel.reset,
    setState,
    enableVAD,
    setEnableVAD,
    micOpen,
    setMicOpen,
    loadConversation: conversation.loadConversation,
    startNewConversation: conversation.startNewConversation,
    messageHistoryOpen: panel.messageHistoryOpen,
    setMessageHistoryOpen: panel.setMessageHistoryOpen,
    screenshotConfiguration: app.screenshotConfiguration,
    setScreenshotConfiguration: app.setScreenshotConfiguration,
    handleScreenshotSubmit: attachments.handleScreenshotSubmit,
    handleFileSelect: attachments.handleFileSelect,
    handleKeyPress: asking.handleKeyPress,
    handlePaste: attachments.handlePaste,
    isPopoverOpen: panel.isPopoverOpen,
    scrollAreaRef: panel.scrollAreaRef,
    resizeWindow: panel.resizeWindow,
    isFilesPopoverOpen: attachments.isFilesPopoverOpen,
    setIsFilesPopoverOpen: attachments.setIsFilesPopoverOpen,
    onRemoveAllFiles: attachments.onRemoveAllFiles,
    inputRef,
    captureScreenshot: attachments.captureScreenshot,
    isScreenshotLoading: attachments.isScreenshotLoading,
    keepEngaged: panel.keepEngaged,
    setKeepEngaged: panel.setKeepEngaged,
  };
}

export type Completion = ReturnType<typeof useCompletion>;
