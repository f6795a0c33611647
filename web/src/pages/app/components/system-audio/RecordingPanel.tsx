import { Mic, Square, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { Kbd } from "./Kbd";

interface RecordingPanelProps {
  isVadMode: boolean;
  isRecording: boolean;
  isProcessing: boolean;
  isAIProcessing: boolean;
  recordingProgress: number;
  maxDuration: number;
  onStartRecording: () => void;
  onStopAndSend: () => void;
  onIgnore: () => void;
}

/** The manual recording's controls; empty while detection is automatic. */
export function RecordingPanel(props: RecordingPanelProps) {
  if (props.isVadMode) return null;
  return (
    <div data-testid="recording-panel" className="rounded-lg border p-3">
      <RecordingControls {...props} />
    </div>
  );
}

function RecordingControls({
  isRecording,
  isProcessing,
  isAIProcessing,
  recordingProgress,
  maxDuration,
  onStartRecording,
  onStopAndSend,
  onIgnore,
}: RecordingPanelProps) {
  if (isProcessing || isAIProcessing) {
    return (
      <div className="flex items-center justify-center gap-2 py-1 text-xs text-muted-foreground">
        <Spinner className="size-3.5" />
        {isProcessing ? "Transcribing..." : "Generating..."}
      </div>
    );
  }
  if (isRecording) {
    const filled = maxDuration > 0 ? Math.min(100, (recordingProgress / maxDuration) * 100) : 0;
    return (
      <div className="flex flex-col gap-2">
        <div className="flex gap-2">
          <Button variant="outline" size="sm" className="flex-1" onClick={onIgnore}>
            <X /> Discard
          </Button>
          <Button size="sm" className="flex-1" onClick={onStopAndSend}>
            <Square /> Stop &amp; Send
          </Button>
        </div>
        <div className="h-1 overflow-hidden rounded-full bg-red-500/15">
          <div className="h-full bg-red-500 transition-[width] duration-500" style={{ width: `${filled}%` }} />
        </div>
        <div className="flex items-center justify-between text-[11px] text-muted-foreground">
          <span className="flex items-center gap-1.5">
            <span className="size-2 animate-pulse rounded-full bg-red-500" />
            {`Recording ${recordingProgress}s`}
          </span>
          <span>{`${maxDuration}s max`}</span>
        </div>
        <div className="flex justify-center gap-3 text-[10px] text-muted-foreground">
          <span>
            <Kbd>Enter</Kbd> send
          </span>
          <span>
            <Kbd>Esc</Kbd> discard
          </span>
        </div>
      </div>
    );
  }
  return (
    <div className="flex flex-col items-center gap-2">
      <Button size="sm" className="w-full" onClick={onStartRecording}>
        <Mic /> Start Recording
      </Button>
      <span className="text-[10px] text-muted-foreground">
        <Kbd>Space</Kbd> / <Kbd>Enter</Kbd> start
      </span>
    </div>
  );
}
