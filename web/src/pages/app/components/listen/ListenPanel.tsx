import { useEffect, useMemo, useRef } from "react";
import { Brain, CircleAlert, Play, Send, Square } from "lucide-react";
import { Markdown } from "@/components/Markdown";
import { Button } from "@/components/ui/button";
import { ScrollArea } from "@/components/ui/scroll-area";
import { Spinner } from "@/components/ui/spinner";
import { useListenMode } from "@/hooks/useListenMode";
import { formatShortcutKeyAsSymbols, getShortcutsConfig } from "@/lib/shortcuts";
import { cn } from "@/lib/utils";
import { ListenSettings } from "./ListenSettings";

/** 75 → "1:15". */
export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** The key hint of the ask shortcut as the user has bound it, or null when it is off. */
function askShortcutHint(): string | null {
  const binding = getShortcutsConfig().bindings.listen_mode_query;
  return binding?.enabled && binding.key ? formatShortcutKeyAsSymbols(binding.key) : null;
}

/** The "Live" tab of the system-audio panel: listen mode's controls, answer, transcript and settings. */
export function ListenPanel() {
  const listen = useListenMode();
  const { capturing, isProcessing, transcript, aiResponse, contextSummary, error, recordingDuration, config } = listen;
  const fresh = transcript.filter((s) => !s.isProcessed).length;
  const hint = useMemo(askShortcutHint, []);
  const listRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (aiResponse) return;
    const el = listRef.current;
    el?.scrollTo?.({ top: el.scrollHeight, behavior: "smooth" });
  }, [transcript.length, aiResponse]);

  return (
    <div data-testid="listen-panel" className="flex flex-col gap-3">
      <div className="flex flex-col gap-2 rounded-lg border p-3">
        {isProcessing ? (
          <div className="flex items-center justify-end gap-1.5 text-xs text-muted-foreground">
            <Spinner className="size-3" />
            Generating...
          </div>
        ) : null}
        <div className="flex gap-2">
          {capturing ? (
            <Button variant="outline" size="sm" className="flex-1" onClick={() => void listen.stopCapture()}>
              <Square />
              Stop
            </Button>
          ) : (
            <Button size="sm" className="flex-1" onClick={() => void listen.startCapture()}>
              <Play />
              Start Capture
            </Button>
          )}
          <Button
            variant={fresh > 0 ? "default" : "outline"}
            size="sm"
            className="flex-1"
            disabled={!capturing || isProcessing || fresh === 0}
            onClick={() => void listen.askAI()}
          >
            {isProcessing ? <Spinner className="size-4" /> : <Send />}
            {`Ask AI ${fresh > 0 ? `(${fresh})` : ""}`.trimEnd()}
          </Button>
        </div>
        {capturing ? (
          <div className="flex items-center justify-between text-xs text-muted-foreground">
            <span className="flex items-center gap-1.5">
              <span className="size-2 animate-pulse rounded-full bg-red-500" />
              <span className="tabular-nums" data-testid="listen-duration">
                {formatDuration(recordingDuration)}
              </span>
            </span>
            {hint ? <span className="text-[10px]">{hint} ask AI</span> : null}
          </div>
        ) : null}
      </div>

      {error ? (
        <div
          role="alert"
          className="flex items-start gap-2 rounded-lg border border-red-500/40 bg-red-500/10 p-2.5 text-xs text-red-600 dark:text-red-400"
        >
          <CircleAlert className="mt-px size-3.5 shrink-0" />
          <span className="break-words">{error}</span>
        </div>
      ) : null}

      {aiResponse ? (
        <div data-testid="listen-answer" className="flex flex-col gap-2 rounded-lg border bg-card p-3">
          <div className="flex items-center gap-1.5 text-xs font-medium">
            <Brain className="size-3.5" />
            AI Response
          </div>
          <Markdown>{aiResponse}</Markdown>
        </div>
      ) : null}

      {transcript.length > 0 ? (
        <div className="flex flex-col gap-1.5">
          <div className="text-xs font-medium">{`Transcript (${transcript.length} segments)`}</div>
          <ScrollArea className="h-[200px] rounded-lg border" viewportRef={listRef}>
            <ul data-testid="listen-transcript" className="flex flex-col gap-2 p-2.5">
              {transcript.map((s) => (
                <li
                  key={s.id}
                  className={cn("flex flex-col gap-0.5 text-xs", s.isProcessed && "text-muted-foreground")}
                >
                  <span className="text-[10px] text-muted-foreground">
                    {new Date(s.timestamp).toLocaleTimeString()}
                    {s.isProcessed ? " ✓ sent to AI" : ""}
                  </span>
                  <span className="break-words">{s.text}</span>
                </li>
              ))}
            </ul>
          </ScrollArea>
        </div>
      ) : null}

      {contextSummary ? (
        <div className="flex flex-col gap-1 rounded-lg border border-dashed p-2.5">
          <div className="text-xs font-medium">Stored Context</div>
          <p data-testid="listen-context" className="line-clamp-3 text-xs text-muted-foreground">
            {contextSummary}
          </p>
        </div>
      ) : null}

      <ListenSettings config={config} onUpdateConfig={listen.updateConfig} onClearContext={listen.clearContext} />

      {!capturing && transcript.length === 0 && !aiResponse ? (
        <p className="py-2 text-center text-xs text-muted-foreground">Capture system audio for transcription</p>
      ) : null}
    </div>
  );
}
