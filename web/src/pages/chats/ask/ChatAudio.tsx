import { Info, Mic } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Popover, PopoverAnchor, PopoverContent } from "@/components/ui/popover";
import { useAppContext } from "@/contexts";
import { cn } from "@/lib/utils";
import type { ChatCompletion } from "./useChatCompletion";

type Props = Pick<ChatCompletion, "micOpen" | "setMicOpen" | "isRecording" | "setIsRecording"> & { disabled: boolean };

export function ChatAudio({ micOpen, setMicOpen, isRecording, setIsRecording, disabled }: Props) {
  const { selectedSttProvider } = useAppContext();
  const hasProvider = !!selectedSttProvider.provider;
  const onClick = () => (hasProvider ? setIsRecording(!isRecording) : setMicOpen(!micOpen));
  const hint = isRecording ? "Recording..." : "Voice input";
  return (
    <Popover open={micOpen && !hasProvider} onOpenChange={setMicOpen}>
      <PopoverAnchor asChild>
        <Button variant="outline" size="icon-sm" title={hint} aria-label={hint} disabled={disabled} onClick={onClick}>
          <Mic className={cn(isRecording && "animate-pulse text-destructive")} />
        </Button>
      </PopoverAnchor>
      <PopoverContent side="top" align="start" className="w-72 p-3">
        <div className="text-sm font-medium">Speech Provider Required</div>
        <div className="mt-2 flex items-center gap-2 text-sm text-muted-foreground">
          <Info className="size-4" />
          Provider not configured
        </div>
        <p className="mt-1 text-sm text-muted-foreground">
          Configure a speech provider in settings to enable voice input.
        </p>
      </PopoverContent>
    </Popover>
  );
}
