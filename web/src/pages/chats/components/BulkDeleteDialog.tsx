import { DeleteDialog } from "@/components/DeleteDialog";

interface Props {
  open: boolean;
  count: number;
  isDeleting: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Asks before the selected conversations are deleted. */
export function BulkDeleteDialog({ open, count, isDeleting, onCancel, onConfirm }: Props) {
  const one = count === 1;
  return (
    <DeleteDialog
      open={open}
      title={`Delete ${count} ${one ? "Conversation" : "Conversations"}`}
      text={`Are you sure you want to delete ${count} ${one ? "conversation" : "conversations"}? This action cannot be undone.`}
      isDeleting={isDeleting}
      onCancel={onCancel}
      onDelete={onConfirm}
      className="sm:max-w-md"
    />
  );
}
