// The notice under the microphone control that no speech provider is set. It
// comes with the bar's other popovers in a chunk of their own (bar-popovers.ts).
import type { RefObject } from "react";
import { Info } from "lucide-react";
import { Popover, PopoverAnchor, PopoverContent } from "@/components/ui/popover";

export interface MicrophoneNoticeProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The microphone control, which opens and closes the notice. */
  control: RefObject<HTMLElement | null>;
  offset: number;
}

export function MicrophoneNotice({ open, onOpenChange, control, offset }: MicrophoneNoticeProps) {
  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverAnchor virtualRef={control} />
      <PopoverContent
        align="end"
        side="bottom"
        sideOffset={offset}
        className="w-80"
        // A press on the control toggles the notice itself: it is no press outside.
        onInteractOutside={(e) => {
          if (e.target instanceof Node && control.current?.contains(e.target)) e.preventDefault();
        }}
      >
        <div className="flex flex-col gap-2">
          <p className="text-sm font-semibold text-orange-600">Speech Provider Configuration Required</p>
          <p className="flex items-center gap-1.5 text-xs font-medium text-muted-foreground">
            <Info className="size-3.5" />
            PROVIDER IS MISSING
          </p>
          <p className="text-sm text-muted-foreground">
            Please go to settings and configure your speech provider to enable voice input.
          </p>
        </div>
      </PopoverContent>
    </Popover>
  );
}
