import { AlertCircle, Loader2 } from "lucide-react";

interface StatusIndicatorProps {
  setupRequired: boolean;
  error: string;
  isProcessing: boolean;
  isAIProcessing: boolean;
  capturing: boolean;
}

/** The assistant's state in the bar, right-aligned. */
export function StatusIndicator({
  setupRequired,
  error,
  isProcessing,
  isAIProcessing,
  capturing,
}: StatusIndicatorProps) {
  const line =
    error && !setupRequired ? (
      <span className="flex min-w-0 items-center gap-1 text-red-500" title={error}>
        <AlertCircle className="size-3.5 shrink-0" />
        <span className="truncate">{error}</span>
      </span>
    ) : isAIProcessing ? (
      <span className="flex items-center gap-1 animate-pulse">
        <Loader2 className="size-3.5 animate-spin" /> Generating response...
      </span>
    ) : isProcessing ? (
      <span className="flex items-center gap-1 animate-pulse">
        <Loader2 className="size-3.5 animate-spin" /> Transcribing...
      </span>
    ) : capturing ? (
      <span className="flex items-center gap-1.5 text-green-600 dark:text-green-400">
        <span className="size-2 animate-pulse rounded-full bg-green-500" /> Listening...
      </span>
    ) : null;
  if (!line) return null;
  return (
    <div
      role="status"
      data-testid="system-audio-status"
      className="flex min-w-0 max-w-56 shrink justify-end text-xs text-muted-foreground"
    >
      {line}
    </div>
  );
}
