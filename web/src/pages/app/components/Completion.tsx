import { useCompletion } from "@/hooks/useCompletion";
import { Files } from "./Files";
import { Input } from "./Input";
import { Microphone } from "./Microphone";
import { Screenshot } from "./Screenshot";

/** The ask controls of the bar: microphone, question field with its answer panel, screenshot and attachments. */
export function Completion({ isHidden, belowWarning = false }: { isHidden: boolean; belowWarning?: boolean }) {
  const completion = useCompletion();
  return (
    <div className="flex min-w-0 flex-1 items-center gap-1">
      <Microphone
        micOpen={completion.micOpen}
        setMicOpen={completion.setMicOpen}
        enableVAD={completion.enableVAD}
        setEnableVAD={completion.setEnableVAD}
        submit={completion.submit}
        setState={completion.setState}
      />
      <Input completion={completion} isHidden={isHidden} belowWarning={belowWarning} />
      <Screenshot
        screenshotConfiguration={completion.screenshotConfiguration}
        attachedFiles={completion.attachedFiles}
        isLoading={completion.isLoading}
        captureScreenshot={completion.captureScreenshot}
        isScreenshotLoading={completion.isScreenshotLoading}
      />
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
