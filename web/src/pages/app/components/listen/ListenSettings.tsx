import { useState } from "react";
import { ChevronDown, Settings, Trash2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Slider } from "@/components/ui/slider";
import { Textarea } from "@/components/ui/textarea";
import { LISTEN_INTERVAL_MAX_SECS, LISTEN_INTERVAL_MIN_SECS, type ListenModeConfig } from "@/lib/storage";
import { cn } from "@/lib/utils";

export interface ListenSettingsProps {
  config: ListenModeConfig;
  onUpdateConfig: (partial: Partial<ListenModeConfig>) => void;
  onClearContext: () => void;
}

/** Listen mode's collapsible settings: the interval, the two prompts and the stored context. */
export function ListenSettings({ config, onUpdateConfig, onClearContext }: ListenSettingsProps) {
  const [open, setOpen] = useState(false);
  return (
    <div className="rounded-lg border">
      <button
        type="button"
        aria-expanded={open}
        className="flex w-full items-center gap-2 px-3 py-2 text-xs font-medium hover:bg-accent/50"
        onClick={() => setOpen((o) => !o)}
      >
        <Settings className="size-3.5" />
        <span className="flex-1 text-left">Listen Mode Settings</span>
        <ChevronDown className={cn("size-3.5 transition-transform", open && "rotate-180")} />
      </button>
      {open ? (
        <div className="flex flex-col gap-4 border-t px-3 py-3">
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between text-xs">
              <label htmlFor="listen-interval" className="font-medium">
                Transcription Interval
              </label>
              <span className="tabular-nums text-muted-foreground">{config.chunkIntervalSecs}s</span>
            </div>
            <Slider
              id="listen-interval"
              aria-label="Transcription Interval"
              min={LISTEN_INTERVAL_MIN_SECS}
              max={LISTEN_INTERVAL_MAX_SECS}
              step={1}
              value={[config.chunkIntervalSecs]}
              onValueChange={([v]) => onUpdateConfig({ chunkIntervalSecs: v })}
            />
            <p className="text-[10px] text-muted-foreground">How often to transcribe audio chunks</p>
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="listen-answer-prompt" className="text-xs font-medium">
              Answer Prompt
            </label>
            <Textarea
              id="listen-answer-prompt"
              className="min-h-14 text-xs"
              placeholder="Help me respond to the conversation..."
              value={config.answerPrompt}
              onChange={(e) => onUpdateConfig({ answerPrompt: e.target.value })}
            />
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor="listen-context-prompt" className="text-xs font-medium">
              Context Summary Prompt
            </label>
            <Textarea
              id="listen-context-prompt"
              className="min-h-14 text-xs"
              placeholder="Summarize the key points..."
              value={config.contextPrompt}
              onChange={(e) => onUpdateConfig({ contextPrompt: e.target.value })}
            />
          </div>
          <div className="flex items-center justify-between gap-2">
            <div className="flex flex-col gap-0.5">
              <span className="text-xs font-medium">Stored Context</span>
              <span className="text-[10px] text-muted-foreground">Clear accumulated context summary</span>
            </div>
            <Button variant="outline" size="sm" onClick={onClearContext}>
              <Trash2 />
              Clear
            </Button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
