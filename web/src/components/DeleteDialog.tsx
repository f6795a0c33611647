// The confirmation asked before something is deleted: a title, a line of text,
// "Cancel" and a red "Delete" that reads "Deleting..." while the deletion runs.
import type { ReactNode } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui";

interface DeleteDialogProps {
  open: boolean;
  title: ReactNode;
  text: ReactNode;
  onCancel: () => void;
  onDelete: () => void;
  /** Both buttons are disabled, and the dialog stays, while the deletion runs. */
  isDeleting?: boolean;
  className?: string;
}

export function DeleteDialog({
  open,
  title,
  text,
  onCancel,
  onDelete,
  isDeleting = false,
  className,
}: DeleteDialogProps) {
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !isDeleting && onCancel()}>
      <DialogContent className={className}>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{text}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" disabled={isDeleting} onClick={onCancel}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={isDeleting} onClick={onDelete}>
            {isDeleting ? "Deleting..." : "Delete"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
