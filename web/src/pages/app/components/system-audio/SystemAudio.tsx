// The bar's system-audio button and the panel below it. The panel, with the
// popovers it is built on, comes in a chunk of its own (SystemAudioPanel.tsx),
// loaded when it first opens or when the button is pointed at or focused, so
// the bar's start does without it.
import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { AlertCircle, AudioLines, Loader2, Speaker } from "lucide-react";
import { Button } from "@/components/ui/button";
import type { SystemAudio as SystemAudioValue } from "@/hooks/useSystemAudio";
import { cn } from "@/lib/utils";
import { usePanelOffset } from "../panel-offset";
import type { PanelMode } from "./ModeSwitcher";

const loadPanel = () => import("./SystemAudioPanel");
const SystemAudioPanel = lazy(() => loadPanel().then((m) => ({ default: m.SystemAudioPanel })));
/** Starts fetching the panel's chunk ahead of its first opening. */
const preloadPanel = () => void loadPanel().catch(() => undefined);

function buttonLook(a: SystemAudioValue) {
  if (a.setupRequired)
    return { icon: <AlertCircle className="text-orange-500" />, title: "Setup required - Click for instructions" };
  if (a.error) return { icon: <AlertCircle className="text-red-500" />, title: `Error: ${a.error}` };
  if (a.isProcessing) return { icon: <Loader2 className="animate-spin" />, title: "Transcribing audio..." };
  if (a.capturing)
    return { icon: <AudioLines className="animate-pulse text-green-600" />, title: "Stop system audio capture" };
  return { icon: <Speaker />, title: "Start system audio capture" };
}

/** The assistant's button at the left end of the bar, and its panel. */
export function SystemAudio(a: SystemAudioValue) {
  const offset = usePanelOffset();
  const [mode, setMode] = useState<PanelMode>("listen");
  const [conversationMode, setConversationMode] = useState(true);
  const button = useRef<HTMLButtonElement>(null);
  const look = buttonLook(a);
  const hasContent = a.capturing || a.error !== "" || a.setupRequired;
  const open = a.isPopoverOpen && hasContent;

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key === "k") {
        e.preventDefault();
        setConversationMode((v) => !v);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  const chooseMode = (next: PanelMode) => {
    setMode(next);
    if (next !== "listen") a.updateVadConfiguration({ ...a.vadConfig, enabled: next === "auto" });
  };
  const close = () => {
    a.setIsPopoverOpen(false);
    void a.resizeWindow(false);
  };

  return (
    <>
      <Button
        ref={button}
        variant="ghost"
        size="icon"
        aria-label={look.title}
        title={look.title}
        data-testid="system-audio-button"
        className={cn(
          a.capturing && "bg-green-500/15 hover:bg-green-500/25",
          a.error && "bg-red-500/15 hover:bg-red-500/25",
        )}
        onPointerEnter={preloadPanel}
        onFocus={preloadPanel}
        onClick={() => void (a.capturing ? a.stopCapture() : a.startCapture())}
      >
        {look.icon}
      </Button>
      {hasContent ? (
        <Suspense fallback={null}>
          <SystemAudioPanel
            a={a}
            anchor={button}
            open={open}
            onOpenChange={(next) => {
              if (!a.capturing) a.setIsPopoverOpen(next);
            }}
            offset={offset}
            mode={mode}
            chooseMode={chooseMode}
            conversationMode={conversationMode}
            setConversationMode={setConversationMode}
            close={close}
          />
        </Suspense>
      ) : null}
    </>
  );
}
