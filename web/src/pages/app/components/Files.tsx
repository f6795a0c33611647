import { lazy, Suspense, useRef } from "react";
import { Paperclip } from "lucide-react";
import { Button } from "@/components/ui/button";
import type { Completion } from "@/hooks/useCompletion";
import { usePanelOffset } from "./panel-offset";

// The list of attached images, with the popovers it is built on, comes in a chunk of its own.
const FilesPopover = lazy(() => import("./FilesPopover").then((m) => ({ default: m.FilesPopover })));

type FilesProps = Pick<
  Completion,
  | "attachedFiles"
  | "isLoading"
  | "handleFileSelect"
  | "removeFile"
  | "onRemoveAllFiles"
  | "isFilesPopoverOpen"
  | "setIsFilesPopoverOpen"
>;

/** The images attached to the next question: a button with their count, a chooser and a popover listing them. */
export function Files({
  attachedFiles,
  isLoading,
  handleFileSelect,
  removeFile,
  onRemoveAllFiles,
  isFilesPopoverOpen,
  setIsFilesPopoverOpen,
}: FilesProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const offset = usePanelOffset();
  const count = attachedFiles.length;
  const choose = () => chooser.current?.click();

  const button = (
    <Button
      variant="ghost"
      size="icon"
      aria-label="Attach images"
      title="Attach images"
      disabled={isLoading}
      className="relative"
      onClick={count === 0 ? choose : undefined}
    >
      <Paperclip />
      {count > 0 ? (
        <span className="absolute -right-0.5 -top-0.5 flex size-4 items-center justify-center rounded-full bg-primary text-[10px] font-semibold text-primary-foreground">
          {count}
        </span>
      ) : null}
    </Button>
  );

  return (
    <>
      <input
        ref={chooser}
        type="file"
        accept="image/*"
        multiple
        hidden
        data-testid="file-chooser"
        onChange={handleFileSelect}
      />
      {count === 0 ? (
        button
      ) : (
        <Suspense fallback={button}>
          <FilesPopover
            attachedFiles={attachedFiles}
            isLoading={isLoading}
            removeFile={removeFile}
            onRemoveAllFiles={onRemoveAllFiles}
            isFilesPopoverOpen={isFilesPopoverOpen}
            setIsFilesPopoverOpen={setIsFilesPopoverOpen}
            button={button}
            choose={choose}
            offset={offset}
          />
        </Suspense>
      )}
    </>
  );
}
