// The file picker and paste handlers of a question box: images join the
// attachments in order while fewer than the limit are attached.
import { useCallback, useRef, type ChangeEvent, type ClipboardEvent } from "react";
import type { AttachedFile } from "@/lib/database";
import { imagesThatFit, pastedImages, readImages } from "@/lib/attachments";

type Attachments = (update: (list: AttachedFile[]) => AttachedFile[]) => void;

/**
 * `attached` answers the attachments as they are now; `setAttached` updates
 * them. Files are read in parallel and counted again against the list when
 * they join it, so overlapping additions never pass the limit.
 */
export function useImageInput(attached: () => readonly AttachedFile[], setAttached: Attachments) {
  const current = useRef({ attached, setAttached });
  current.current = { attached, setAttached };

  const addFiles = useCallback(async (files: readonly File[]) => {
    const read = await readImages(files, current.current.attached().length);
    if (read.length) current.current.setAttached((list) => [...list, ...imagesThatFit(read, list.length)]);
  }, []);

  const handleFileSelect = useCallback(
    (e: ChangeEvent<HTMLInputElement>) => {
      const files = Array.from(e.target.files ?? []);
      // Reset, so that the same file can be chosen again.
      e.target.value = "";
      void addFiles(files);
    },
    [addFiles],
  );

  const handlePaste = useCallback(
    (e: ClipboardEvent) => {
      const images = pastedImages(e.clipboardData);
      if (images.length === 0) return;
      e.preventDefault();
      void addFiles(images);
    },
    [addFiles],
  );

  return { addFiles, handleFileSelect, handlePaste };
}
