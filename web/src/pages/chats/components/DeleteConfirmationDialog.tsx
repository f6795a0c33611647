import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";

interface Props {
  deleteConfirm: string | null;
  cancelDelete: () => void;
  confirmDelete: () => void;
}

/** Asks before one conversation is deleted. */
export function DeleteConfirmationDialog({ deleteConfirm, cancelDelete, confirmDelete }: Props) {
  return (
    <Dialog open={!!deleteConfirm} onOpenChange={(open) => !open && cancelDelete()}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>Delete Conversation</DialogTitle>
          <DialogDescription>Are you sure you want to delete this conversation? This action cannot be undone.</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={cancelDelete}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={confirmDelete}>
            Delete
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
