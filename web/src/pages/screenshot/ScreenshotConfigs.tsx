// The screenshot settings: how a screenshot is taken and what happens to it.
import type { ReactNode } from "react";
import { Laptop, MousePointer2 } from "lucide-react";
import { Select, SelectContent, SelectItem, SelectTrigger } from "@/components/ui/select";
import { Textarea } from "@/components/ui/textarea";
import type { ScreenshotConfig, ScreenshotMode } from "@/lib/storage";

export interface ScreenshotConfigsProps {
  screenshotConfiguration: ScreenshotConfig;
  handleScreenshotModeChange: (mode: ScreenshotMode) => void;
  handleScreenshotPromptChange: (prompt: string) => void;
  handleScreenshotEnabledChange: (enabled: boolean) => void;
}

const SCREENSHOT_METHOD = "screenshot";
const SELECTION_METHOD = "selection";

function Section({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3 rounded-xl border bg-card p-4">
      <div className="flex flex-col gap-1">
        <h3 className="text-sm font-semibold">{title}</h3>
        <p className="text-sm text-muted-foreground">{description}</p>
      </div>
      {children}
    </section>
  );
}

export function ScreenshotConfigs({
  screenshotConfiguration: config,
  handleScreenshotModeChange,
  handleScreenshotPromptChange,
  handleScreenshotEnabledChange,
}: ScreenshotConfigsProps) {
  const auto = config.mode === "auto";
  return (
    <div className="flex flex-col gap-3">
      <Section
        title="Capture Method"
        description={
          config.enabled
            ? "Screenshot Mode: Quickly capture the entire screen with one click."
            : "Selection Mode: Click and drag to select a specific area to capture."
        }
      >
        <Select
          value={config.enabled ? SCREENSHOT_METHOD : SELECTION_METHOD}
          onValueChange={(v) => handleScreenshotEnabledChange(v === SCREENSHOT_METHOD)}
        >
          <SelectTrigger aria-label="Capture Method" className="w-full">
            <div className="flex min-w-0 items-center gap-2">
              {config.enabled ? <Laptop /> : <MousePointer2 />}
              <span>{config.enabled ? "Screenshot Mode" : "Selection Mode"}</span>
            </div>
          </SelectTrigger>
          <SelectContent>
            <SelectItem value={SELECTION_METHOD}>
              <MousePointer2 />
              Selection Mode
            </SelectItem>
            <SelectItem value={SCREENSHOT_METHOD}>
              <Laptop />
              Screenshot Mode
            </SelectItem>
          </SelectContent>
        </Select>
      </Section>

      <Section
        title="Processing Mode"
        description={
          auto
            ? "Screenshots will be automatically submitted to AI using your custom prompt. No manual intervention required. only one screenshot can be submitted at a time."
            : "Screenshots will be captured and automatically added to your attached files. You can then submit them with your own prompt. you can capture multiple screenshots and submit them later."
        }
      >
        <Select value={config.mode} onValueChange={(v) => handleScreenshotModeChange(v as ScreenshotMode)}>
          <SelectTrigger aria-label="Processing Mode" className="w-full">
            <span>{auto ? "Auto" : "Manual"} Mode</span>
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="manual">Manual Mode</SelectItem>
            <SelectItem value="auto">Auto Mode</SelectItem>
          </SelectContent>
        </Select>
        {auto ? (
          <div className="flex flex-col gap-2">
            <label htmlFor="screenshot-auto-prompt" className="text-sm font-medium">
              Auto Prompt
            </label>
            <Textarea
              id="screenshot-auto-prompt"
              placeholder="Enter prompt for automatic screenshot analysis..."
              value={config.autoPrompt}
              onChange={(e) => handleScreenshotPromptChange(e.target.value)}
            />
            <p className="text-xs text-muted-foreground">
              This prompt will be used automatically when screenshots are taken
            </p>
          </div>
        ) : null}
      </Section>

      <p className="rounded-xl border bg-muted/40 p-3 text-xs text-muted-foreground">
        💡 <strong>Tip:</strong>{" "}
        {config.enabled
          ? "Screenshot mode captures the full screen with one click."
          : "Selection mode lets you choose specific areas to capture."}{" "}
        Auto mode is great for quick analysis, manual mode gives you more control.
      </p>
    </div>
  );
}
