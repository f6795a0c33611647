// The question before a custom provider is deleted, as every provider card asks it.
import { DeleteDialog } from "@/components/DeleteDialog";
import type { useDeleteCustom } from "./useDeleteCustom";

export function DeleteProviderDialog({
  del,
  providerName,
}: {
  del: ReturnType<typeof useDeleteCustom>;
  providerName: string;
}) {
  return (
    <DeleteDialog
      open={del.asking}
      title="Delete Provider"
      text={`Are you sure you want to delete "${providerName}"? This cannot be undone.`}
      onCancel={del.cancel}
      onDelete={() => void del.remove()}
    />
  );
}
