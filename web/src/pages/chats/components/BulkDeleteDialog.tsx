import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";

interface Props {
  open: boolean;
  count: number;
  isDeleting: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Asks before the selected conversations are deleted. */
export function BulkDeleteDialog({ open, count, isDeleting, onCancel, onConfirm }: Props) {
  const noun = count === 1 ? "conversation" : "conversations";
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !isDeleting && onCancel()}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>
            Delete {count} {count === 1 ? "Conversation" : "Conversations"}
          </DialogTitle>
          <DialogDescription>
            Are you sure you want to delete {count} {noun}? This action cannot be undone.
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" disabled={isDeleting} onClick={onCancel}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={isDeleting} onClick={onConfirm}>
            {isDeleting ? "Deleting..." : "Delete"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
