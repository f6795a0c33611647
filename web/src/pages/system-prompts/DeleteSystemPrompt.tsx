import { useState } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { TriangleAlert } from "lucide-react";
import { Button } from "@/components/ui/button";

interface Props {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  promptId?: number;
  promptName: string;
  onDelete: (id: number) => Promise<void>;
}

/** Asks before a system prompt is deleted; stays open when the deletion fails. */
export function DeleteSystemPrompt({ isOpen, onOpenChange, promptId, promptName, onDelete }: Props) {
  const [deleting, setDeleting] = useState(false);
  const confirm = async () => {
    if (promptId === undefined) return;
    setDeleting(true);
    try {
      await onDelete(promptId);
    } catch {
      // The page shows the error; the dialog stays.
    } finally {
      setDeleting(false);
    }
  };
  return (
    <DialogPrimitive.Root open={isOpen} onOpenChange={(o) => !deleting && onOpenChange(o)}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <DialogPrimitive.Content className="fixed left-1/2 top-1/2 z-50 flex w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 flex-col items-center gap-4 rounded-lg border bg-background p-6 text-center shadow-lg sm:max-w-md">
          <span className="flex size-12 items-center justify-center rounded-full bg-destructive/10 text-destructive">
            <TriangleAlert className="size-6" />
          </span>
          <DialogPrimitive.Title className="text-lg font-semibold">Delete System Prompt</DialogPrimitive.Title>
          <DialogPrimitive.Description className="text-sm text-muted-foreground">
            Are you sure you want to delete "{promptName}"?
          </DialogPrimitive.Description>
          <p className="text-sm text-muted-foreground">
            This action cannot be undone. This will permanently delete the system prompt from the database.
          </p>
          <div className="flex w-full gap-2">
            <Button variant="outline" className="flex-1" disabled={deleting} onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button variant="destructive" className="flex-1" disabled={deleting} onClick={() => void confirm()}>
              {deleting ? "Deleting..." : "Delete"}
            </Button>
          </div>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
