// The bar's attachments: images chosen, pasted or captured from the screen
// join the next question; a screenshot taken with a prompt is asked about at
// once.
import { useCallback, useState } from "react";
import { MAX_FILES } from "@/config/constants";
import { useAppContext } from "@/contexts";
import { fileAttachment, screenshotAttachment } from "@/lib/attachments";
import { errorText } from "@/lib/error-text";
import { useImageInput } from "../useImageInput";
import { useScreenshotCapture } from "../useScreenshotCapture";
import type { AskOptions } from "./useAskFlow";
import type { CompletionStore } from "./useCompletionState";

export function useBarAttachments(
  { stateRef, setState }: CompletionStore,
  ask: (options: AskOptions) => Promise<void>,
) {
  const app = useAppContext();
  const [isFilesPopoverOpen, setIsFilesPopoverOpen] = useState(false);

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
        await ask({
          input: prompt,
          userMessage: prompt,
          images: [base64],
          alwaysImageProvider: true,
          clearFilesOnSave: false,
        });
      } catch (err) {
        console.error("Failed to process screenshot:", err);
        setState({ error: errorText(err, "An error occurred processing screenshot"), isLoading: false });
      }
    },
    [ask, setState, stateRef],
  );

  const { captureScreenshot, isScreenshotLoading } = useScreenshotCapture({
    screenshotConfiguration: app.screenshotConfiguration,
    handleScreenshotSubmit,
    onError: (message) => setState({ error: message }),
  });

  return {
    addFile,
    removeFile,
    clearFiles,
    onRemoveAllFiles,
    isFilesPopoverOpen,
    setIsFilesPopoverOpen,
    handleFileSelect,
    handlePaste,
    handleScreenshotSubmit,
    captureScreenshot,
    isScreenshotLoading,
  };
}
