// The microphone control at the left end of the ask controls. Pressing it
// opens or closes its popover, which shows a notice while no speech provider is
// set; the notice comes with the bar's other popovers in a chunk of their own,
// loaded when the control is pointed at or focused (bar-popovers.ts).
import { Suspense, useRef, useState } from "react";
import { Mic } from "lucide-react";
import { Button } from "@/components/ui/button";
import { useAppContext } from "@/contexts";
import { POPOVER_CONTENT_ID } from "@/lib/popovers";
import { AutoSpeechVAD, type AutoSpeechVADProps } from "./AutoSpeechVAD";
import { MicrophoneNotice, preloadBarPopovers } from "./bar-popovers";
import { usePanelOffset } from "./panel-offset";

export interface MicrophoneProps extends Omit<AutoSpeechVADProps, "microphoneDeviceId"> {
  micOpen: boolean;
  setMicOpen: (open: boolean) => void;
  enableVAD: boolean;
}

export function Microphone({ micOpen, setMicOpen, enableVAD, setEnableVAD, submit, setState }: MicrophoneProps) {
  const { selectedSttProvider, selectedAudioDevices } = useAppContext();
  const offset = usePanelOffset();
  const control = useRef<HTMLDivElement>(null);
  const showsNotice = micOpen && !selectedSttProvider.provider;
  // Once shown, the notice stays mounted, so that it closes as any popover does.
  const [noticeMounted, setNoticeMounted] = useState(false);
  if (showsNotice && !noticeMounted) setNoticeMounted(true);

  return (
    <>
      <div
        ref={control}
        className="flex shrink-0"
        aria-haspopup="dialog"
        aria-expanded={micOpen}
        aria-controls={showsNotice ? POPOVER_CONTENT_ID : undefined}
        data-state={micOpen ? "open" : "closed"}
        onPointerEnter={preloadBarPopovers}
        onFocus={preloadBarPopovers}
        onClick={(e) => {
          if (!e.defaultPrevented) setMicOpen(!micOpen);
        }}
      >
        {enableVAD ? (
          <AutoSpeechVAD
            submit={submit}
            setState={setState}
            setEnableVAD={setEnableVAD}
            microphoneDeviceId={selectedAudioDevices.input.id}
          />
        ) : (
          <Button
            variant="ghost"
            size="icon"
            aria-label="Toggle voice input"
            title="Toggle voice input"
            onClick={() => setEnableVAD(true)}
          >
            <Mic />
          </Button>
        )}
      </div>
      {noticeMounted ? (
        <Suspense fallback={null}>
          <MicrophoneNotice open={showsNotice} onOpenChange={setMicOpen} control={control} offset={offset} />
        </Suspense>
      ) : null}
    </>
  );
}
