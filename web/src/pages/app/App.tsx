// The overlay bar shown by the window "main".
import { useEffect, useLayoutEffect } from "react";
import { ErrorBoundary } from "react-error-boundary";
import { Eye, LayoutDashboard } from "lucide-react";
import { AudioVisualizer } from "@/components/AudioVisualizer";
import { CustomCursor } from "@/components/CustomCursor";
import { DragButton } from "@/components/DragButton";
import { Button } from "@/components/ui/button";
import { ErrorLayout } from "@/layouts";
import { showsVisibleWarning, useAppContext } from "@/contexts";
import { useApp } from "@/hooks/useApp";
import { useVoiceToText } from "@/hooks/useVoiceToText";
import { collapsedHeight, EXPANDED_HEIGHT, setWindowHeight } from "@/hooks/useWindowResize";
import { appWindow } from "@/lib/core";
import { getPlatform } from "@/lib/database";
import { cn } from "@/lib/utils";
import { Completion } from "./components/Completion";
import { DictationButton } from "./components/DictationButton";
import { StatusIndicator } from "./components/system-audio/StatusIndicator";
import { SystemAudio } from "./components/system-audio/SystemAudio";

export const VISIBLE_WARNING = "VISIBLE — Screen share will show this app";

function openDashboard() {
  appWindow.openDashboard().catch((err) => console.error("Failed to open dashboard:", err));
}

function Bar() {
  const { isHidden, systemAudio } = useApp();
  const capturing = systemAudio.capturing;
  const app = useAppContext();
  const warning = showsVisibleWarning(app);
  const dictation = useVoiceToText();

  useEffect(() => {
    void setWindowHeight(collapsedHeight(warning));
  }, [warning]);

  // The window follows the bar's height, so the page never scrolls: no scroll
  // bar flashes while a taller bar waits for the window to grow.
  useLayoutEffect(() => {
    const style = document.documentElement.style;
    style.overflow = "hidden";
    return () => {
      style.removeProperty("overflow");
    };
  }, []);

  // Once the bar has been painted, the page is laid out as tall as the expanded
  // window (the window shows its top). WebKit then composites the page in the
  // pieces it uses for the expanded window, and the software renderer prepares
  // its drawing routines for them now, while the bar is idle, instead of at the
  // first expansion, which they held up for 200-300 ms.
  useEffect(() => {
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        document.body.style.minHeight = `${EXPANDED_HEIGHT}px`;
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      document.body.style.removeProperty("min-height");
    };
  }, []);

  return (
    <div
      data-testid="app"
      className={cn("flex w-full flex-col items-center overflow-hidden", isHidden && "pointer-events-none hidden")}
    >
      {/* No backdrop filter: the bar heads a transparent page, so nothing of the page lies
          behind it (the desktop is not the page's and is never blurred); the filter would
          only blur empty pixels at each frame the page is drawn. Positioned, so that its
          shadow still falls on the warning strip. */}
      <div className="relative flex h-[54px] w-full items-center gap-2 rounded-xl border bg-card p-2 text-card-foreground shadow-sm">
        <SystemAudio {...systemAudio} />
        {dictation.enabled ? (
          <DictationButton
            iconState={dictation.iconState}
            errorMessage={dictation.errorMessage}
            onClick={dictation.toggleRecording}
          />
        ) : null}
        {capturing ? (
          <>
            <div className="h-8 min-w-0 flex-1">
              <AudioVisualizer isRecording={capturing} />
            </div>
            <StatusIndicator
              setupRequired={systemAudio.setupRequired}
              error={systemAudio.error}
              isProcessing={systemAudio.isProcessing}
              isAIProcessing={systemAudio.isAIProcessing}
              capturing={capturing}
            />
          </>
        ) : null}
        {/* Hidden, not removed, while the assistant runs: the ask flow keeps its state. */}
        <div className={cn("flex min-w-0 flex-1 items-center gap-2", capturing && "hidden")}>
          <Completion isHidden={isHidden} belowWarning={warning} />
          <Button
            variant="ghost"
            size="icon"
            aria-label="Open dashboard"
            title="Open dashboard"
            onClick={openDashboard}
          >
            <LayoutDashboard />
          </Button>
        </div>
        <DragButton />
      </div>
      {warning ? (
        <div
          role="status"
          className="mx-[10px] flex h-6 w-[calc(100%-20px)] items-center justify-center gap-1.5 rounded-b-lg bg-orange-500/90 text-[10px] font-semibold tracking-wide text-white"
        >
          <Eye className="size-3" />
          {VISIBLE_WARNING}
        </div>
      ) : null}
      {/* Linux keeps the system pointer (see applyCursorType), so nothing is drawn there. */}
      {app.customizable.cursor.type === "invisible" && getPlatform() !== "linux" ? <CustomCursor /> : null}
    </div>
  );
}

export function App() {
  return (
    <ErrorBoundary fallback={<ErrorLayout isCompact />}>
      <Bar />
    </ErrorBoundary>
  );
}
