import { DeleteDialog } from "@/components/DeleteDialog";

interface Props {
  deleteConfirm: string | null;
  cancelDelete: () => void;
  confirmDelete: () => void;
}

/** Asks before one conversation is deleted. */
export function DeleteConfirmationDialog({ deleteConfirm, cancelDelete, confirmDelete }: Props) {
  return (
    <DeleteDialog
      open={!!deleteConfirm}
      title="Delete Conversation"
      text="Are you sure you want to delete this conversation? This action cannot be undone."
      onCancel={cancelDelete}
      onDelete={confirmDelete}
      className="sm:max-w-md"
    />
  );
}
