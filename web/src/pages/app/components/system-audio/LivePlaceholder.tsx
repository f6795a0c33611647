import { AudioWaveform } from "lucide-react";

/** Stands in the "Live" tab until listen mode is there. */
export function LivePlaceholder() {
  return (
    <div data-testid="live-placeholder" className="flex flex-col items-center gap-2 rounded-lg border border-dashed p-6 text-center">
      <AudioWaveform className="size-6 text-muted-foreground" />
      <p className="text-sm font-medium">Live listening</p>
      <p className="text-xs text-muted-foreground">
        Choose Auto or Manual to see what the assistant hears and answers.
      </p>
    </div>
  );
}
