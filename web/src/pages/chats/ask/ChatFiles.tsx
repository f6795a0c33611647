import { useRef } from "react";
import { Paperclip, Plus, Trash2, X } from "lucide-react";
import { MAX_FILES } from "@/config/constants";
import { Button } from "@/components/ui/button";
import { Popover, PopoverAnchor, PopoverContent } from "@/components/ui/popover";
import { cn } from "@/lib/utils";
import type { ChatCompletion } from "./useChatCompletion";

type Props = Pick<
  ChatCompletion,
  | "attachedFiles"
  | "handleFileSelect"
  | "removeFile"
  | "onRemoveAllFiles"
  | "isLoading"
  | "isFilesPopoverOpen"
  | "setIsFilesPopoverOpen"
> & { disabled: boolean };

export function ChatFiles({
  attachedFiles,
  handleFileSelect,
  removeFile,
  onRemoveAllFiles,
  isLoading,
  isFilesPopoverOpen,
  setIsFilesPopoverOpen,
  disabled,
}: Props) {
  const picker = useRef<HTMLInputElement>(null);
  const count = attachedFiles.length;
  const onClick = () => (count === 0 ? picker.current?.click() : setIsFilesPopoverOpen(!isFilesPopoverOpen));
  return (
    <Popover open={isFilesPopoverOpen && count > 0} onOpenChange={setIsFilesPopoverOpen}>
      <input
        ref={picker}
        type="file"
        accept="image/*"
        multiple
        hidden
        onChange={handleFileSelect}
        data-testid="file-picker"
      />
      <PopoverAnchor asChild>
        <Button
          variant="outline"
          size="icon-sm"
          className="relative"
          title="Attach images"
          aria-label="Attach images"
          disabled={disabled || isLoading}
          onClick={onClick}
        >
          <Paperclip />
          {count > 0 ? (
            <span className="absolute -right-1.5 -top-1.5 flex size-4 items-center justify-center rounded-full bg-primary text-[10px] text-primary-foreground">
              {count}
            </span>
          ) : null}
        </Button>
      </PopoverAnchor>
      <PopoverContent side="top" align="start" className="w-80 p-3">
        <div className="mb-2 flex items-center justify-between">
          <span className="text-sm font-medium">
            Attached Images ({count}/{MAX_FILES})
          </span>
          <Button
            variant="ghost"
            size="icon-xs"
            title="Close"
            aria-label="Close"
            onClick={() => setIsFilesPopoverOpen(false)}
          >
            <X />
          </Button>
        </div>
        <div className={cn("grid h-80 content-start gap-2 overflow-y-auto", count > 2 ? "grid-cols-2" : "grid-cols-1")}>
          {attachedFiles.map((f) => (
            <div key={f.id} className="flex flex-col gap-1 rounded-md border p-1.5">
              <img
                src={`data:${f.type};base64,${f.base64}`}
                alt={f.name}
                className="size-32 self-center rounded object-cover"
              />
              <span className="truncate text-xs">{f.name}</span>
              <div className="flex items-center justify-between text-xs text-muted-foreground">
                <span>{(f.size / (1024 * 1024)).toFixed(2)} MB</span>
                <Button
                  variant="ghost"
                  size="icon-xs"
                  title="Remove image"
                  aria-label="Remove image"
                  onClick={() => removeFile(f.id)}
                >
                  <X />
                </Button>
              </div>
            </div>
          ))}
        </div>
        <div className="mt-2 flex gap-2">
          <Button
            variant="outline"
            size="sm"
            className="flex-1"
            disabled={isLoading || count >= MAX_FILES}
            onClick={() => picker.current?.click()}
          >
            <Plus />
            Add More{count >= MAX_FILES ? ` (${MAX_FILES} max)` : ""}
          </Button>
          <Button variant="destructive" size="sm" onClick={onRemoveAllFiles}>
            <Trash2 />
            Remove All
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
