// The microphone control at the left end of the ask controls.
import { Info, Mic } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { useAppContext } from "@/contexts";
import { AutoSpeechVAD, type AutoSpeechVADProps } from "./AutoSpeechVAD";
import { usePanelOffset } from "./panel-offset";

export interface MicrophoneProps extends Omit<AutoSpeechVADProps, "microphoneDeviceId"> {
  micOpen: boolean;
  setMicOpen: (open: boolean) => void;
  enableVAD: boolean;
}

export function Microphone({ micOpen, setMicOpen, enableVAD, setEnableVAD, submit, setState }: MicrophoneProps) {
  const { selectedSttProvider, selectedAudioDevices } = useAppContext();
  const offset = usePanelOffset();
  return (
    <Popover open={micOpen} onOpenChange={setMicOpen}>
      <PopoverTrigger asChild>
        <div className="flex shrink-0">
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
      </PopoverTrigger>
      {selectedSttProvider.provider ? null : (
        <PopoverContent align="end" side="bottom" sideOffset={offset} className="w-80">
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
      )}
    </Popover>
  );
}
