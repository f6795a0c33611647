import { Laptop, MousePointer2 } from "lucide-react";
import { MAX_FILES } from "@/config/constants";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import type { ChatCompletion } from "./useChatCompletion";

type Props = Pick<
  ChatCompletion,
  "captureScreenshot" | "isScreenshotLoading" | "screenshotConfiguration" | "attachedFiles" | "isLoading"
> & {
  disabled: boolean;
};

export function ChatScreenshot({
  captureScreenshot,
  isScreenshotLoading,
  screenshotConfiguration,
  attachedFiles,
  isLoading,
  disabled,
}: Props) {
  const whole = screenshotConfiguration.enabled;
  const hint = `${whole ? "Screenshot" : "Selection"} mode (${screenshotConfiguration.mode}) - ${attachedFiles.length}/${MAX_FILES} files`;
  return (
    <Button
      variant="outline"
      size="icon-sm"
      title={hint}
      aria-label={hint}
      disabled={disabled || attachedFiles.length >= MAX_FILES || isLoading || isScreenshotLoading}
      onClick={() => void captureScreenshot()}
    >
      {isScreenshotLoading ? <Spinner /> : whole ? <Laptop /> : <MousePointer2 />}
    </Button>
  );
}
