// The bar's dictation button: starts or stops a recording and shows how the
// dictation goes.
import { CircleAlert, CircleCheck, ClipboardPen } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import type { DictationIcon } from "@/lib/dictation";
import { cn } from "@/lib/utils";

const LABELS: Record<DictationIcon, string> = {
  idle: "Start voice-to-text",
  recording: "Stop recording and transcribe",
  transcribing: "Transcribing...",
  success: "Copied to clipboard",
  error: "Voice-to-text failed",
};

interface DictationButtonProps {
  iconState: DictationIcon;
  /** Shown while the error icon is up, when there is a sentence for the user. */
  errorMessage?: string | null;
  onClick: () => void;
}

export function DictationButton({ iconState, errorMessage, onClick }: DictationButtonProps) {
  const message = iconState === "error" && errorMessage ? errorMessage : null;
  const label = message ?? LABELS[iconState];
  const button = (
    <Button variant="ghost" size="icon" aria-label={label} title={label} data-state-icon={iconState} onClick={onClick}>
      {iconState === "transcribing" ? (
        <Spinner />
      ) : iconState === "success" ? (
        <CircleCheck className="text-green-500" />
      ) : iconState === "error" ? (
        <CircleAlert className="text-red-500" />
      ) : (
        <ClipboardPen className={cn(iconState === "recording" && "animate-pulse text-red-500")} />
      )}
    </Button>
  );
  if (!message) return button;
  // The overlay shows no tooltips, so a failure the user can act on is written out beside the icon.
  return (
    <div className="flex shrink-0 items-center gap-1">
      {button}
      <span role="alert" className="line-clamp-2 max-w-[13rem] text-[10px] leading-tight font-medium text-red-500">
        {message}
      </span>
    </div>
  );
}
