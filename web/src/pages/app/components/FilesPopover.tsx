// The list of the images attached to the next question, in a popover from the
// attach button. It comes, with the popovers it is built on, in a chunk of its
// own, loaded once an image is attached (Files.tsx).
import type { ReactNode } from "react";
import { ImagePlus, Trash2, X } from "lucide-react";
import { MAX_FILES } from "@/config/constants";
import { Button } from "@/components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { ScrollArea } from "@/components/ui/scroll-area";
import type { Completion } from "@/hooks/useCompletion";
import { cn } from "@/lib/utils";
import { BAR_PANEL, scrollAreaHeight } from "./panel-offset";

export type FilesPopoverProps = Pick<
  Completion,
  "attachedFiles" | "isLoading" | "removeFile" | "onRemoveAllFiles" | "isFilesPopoverOpen" | "setIsFilesPopoverOpen"
> & {
  /** The attach button, which opens the list. */
  button: ReactNode;
  /** Opens the file chooser. */
  choose: () => void;
  offset: number;
};

export function FilesPopover({
  attachedFiles,
  isLoading,
  removeFile,
  onRemoveAllFiles,
  isFilesPopoverOpen,
  setIsFilesPopoverOpen,
  button,
  choose,
  offset,
}: FilesPopoverProps) {
  const count = attachedFiles.length;
  const full = count >= MAX_FILES;
  return (
    <Popover open={isFilesPopoverOpen} onOpenChange={setIsFilesPopoverOpen}>
      <PopoverTrigger asChild>{button}</PopoverTrigger>
      <PopoverContent {...BAR_PANEL} align="end" sideOffset={offset}>
        <div className="flex items-center justify-between border-b px-3 py-2">
          <h3 className="text-sm font-semibold">
            Attached Images ({count}/{MAX_FILES})
          </h3>
          <Button
            variant="ghost"
            size="icon-sm"
            aria-label="Close"
            title="Close"
            onClick={() => setIsFilesPopoverOpen(false)}
          >
            <X />
          </Button>
        </div>
        <ScrollArea style={{ height: scrollAreaHeight(11, offset) }}>
          <div className={cn("grid gap-2 p-3", count > 2 ? "grid-cols-2" : "grid-cols-1")}>
            {attachedFiles.map((f) => (
              <div key={f.id} className="relative overflow-hidden rounded-md border">
                <img src={`data:${f.type};base64,${f.base64}`} alt={f.name} className="h-32 w-full object-cover" />
                <div className="flex items-center justify-between gap-2 p-2 text-xs">
                  <div className="min-w-0">
                    <div className="truncate font-medium">{f.name}</div>
                    <div className="text-muted-foreground">{(f.size / (1024 * 1024)).toFixed(2)} MB</div>
                  </div>
                  <Button
                    variant="ghost"
                    size="icon-xs"
                    aria-label="Remove image"
                    title="Remove image"
                    onClick={() => removeFile(f.id)}
                  >
                    <Trash2 />
                  </Button>
                </div>
              </div>
            ))}
          </div>
        </ScrollArea>
        <div className="flex gap-2 border-t p-2">
          <Button variant="outline" size="sm" className="flex-1" disabled={full || isLoading} onClick={choose}>
            <ImagePlus /> Add More Images {full ? `(${MAX_FILES} max)` : ""}
          </Button>
          <Button variant="outline" size="sm" className="flex-1" onClick={onRemoveAllFiles}>
            <Trash2 /> Remove All Images
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
