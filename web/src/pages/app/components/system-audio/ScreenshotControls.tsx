import { Camera, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { cn } from "@/lib/utils";

interface ScreenshotButtonProps {
  held: boolean;
  taking: boolean;
  onTake: () => void;
}

/** Takes the screen under the overlay to go with the next answered clip. */
export function ScreenshotButton({ held, taking, onTake }: ScreenshotButtonProps) {
  return (
    <Button
      variant="outline"
      size="sm"
      className={cn("h-7 px-2 text-xs", held && "border-primary bg-primary/10 text-primary")}
      title="Capture screenshot to include with transcription"
      disabled={taking}
      onClick={onTake}
    >
      {taking ? <Spinner className="size-3.5" /> : <Camera />}
      Screenshot
    </Button>
  );
}

/** The held screenshot, with a button that drops it. */
export function ScreenshotChip({ base64, onDrop }: { base64: string; onDrop: () => void }) {
  return (
    <div data-testid="screenshot-chip" className="flex items-center gap-3 rounded-lg border bg-muted/30 p-2">
      <img src={`data:image/png;base64,${base64}`} alt="Screenshot" className="h-12 w-20 rounded border object-cover" />
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="text-xs font-medium">Screenshot attached</span>
        <span className="text-[11px] text-muted-foreground">Will be sent with next transcription</span>
      </div>
      <Button variant="ghost" size="icon-xs" aria-label="Remove screenshot" title="Remove screenshot" onClick={onDrop}>
        <X />
      </Button>
    </div>
  );
}
