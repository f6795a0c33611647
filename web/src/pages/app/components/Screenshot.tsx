// The bar's screenshot button.
import { Laptop, Loader2, MousePointer2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import { MAX_FILES } from "@/config/constants";
import type { ScreenshotConfig } from "@/lib/storage";

export interface ScreenshotProps {
  screenshotConfiguration: ScreenshotConfig;
  attachedFiles: readonly unknown[];
  isLoading: boolean;
  captureScreenshot: () => void | Promise<void>;
  isScreenshotLoading: boolean;
}

export function screenshotTitle(config: ScreenshotConfig, attached: number): string {
  return `${config.enabled ? "Screenshot" : "Selection"} mode (${config.mode}) - ${attached}/${MAX_FILES} files`;
}

export function Screenshot({
  screenshotConfiguration: config,
  attachedFiles,
  isLoading,
  captureScreenshot,
  isScreenshotLoading,
}: ScreenshotProps) {
  const title = screenshotTitle(config, attachedFiles.length);
  return (
    <Button
      variant="ghost"
      size="icon"
      title={title}
      aria-label={title}
      data-testid="screenshot-button"
      disabled={attachedFiles.length >= MAX_FILES || isLoading || isScreenshotLoading}
      onClick={() => void captureScreenshot()}
    >
      {isScreenshotLoading ? <Loader2 className="animate-spin" /> : config.enabled ? <Laptop /> : <MousePointer2 />}
    </Button>
  );
}
