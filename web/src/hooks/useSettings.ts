// The screenshot settings page's handlers: each replaces one field, shares the
// record through the context and stores it.
import { useAppContext } from "@/contexts";
import { writeScreenshotConfig, type ScreenshotConfig, type ScreenshotMode } from "@/lib/storage";

export function useSettings() {
  const { screenshotConfiguration, setScreenshotConfiguration } = useAppContext();
  const replace = (patch: Partial<ScreenshotConfig>) => {
    const next = { ...screenshotConfiguration, ...patch };
    setScreenshotConfiguration(next);
    writeScreenshotConfig(next);
  };
  return {
    screenshotConfiguration,
    handleScreenshotModeChange: (mode: ScreenshotMode) => replace({ mode }),
    handleScreenshotPromptChange: (autoPrompt: string) => replace({ autoPrompt }),
    handleScreenshotEnabledChange: (enabled: boolean) => replace({ enabled }),
  };
}
