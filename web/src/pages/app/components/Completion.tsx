import { useCompletion } from "@/hooks/useCompletion";
import { Files } from "./Files";
import { Input } from "./Input";

/** The ask controls of the bar: question field with its answer panel, and the attachments. */
export function Completion({ isHidden, belowWarning = false }: { isHidden: boolean; belowWarning?: boolean }) {
  const completion = useCompletion();
  return (
    <div className="flex min-w-0 flex-1 items-center gap-1">
      <Input completion={completion} isHidden={isHidden} belowWarning={belowWarning} />
      <Files
        attachedFiles={completion.attachedFiles}
        isLoading={completion.isLoading}
        handleFileSelect={completion.handleFileSelect}
        removeFile={completion.removeFile}
        onRemoveAllFiles={completion.onRemoveAllFiles}
        isFilesPopoverOpen={completion.isFilesPopoverOpen}
        setIsFilesPopoverOpen={completion.setIsFilesPopoverOpen}
      />
    </div>
  );
}
