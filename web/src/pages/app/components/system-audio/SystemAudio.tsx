// The bar's system-audio button and the panel below it.
import { useEffect, useState } from "react";
import { AlertCircle, AudioLines, Loader2, Plus, Speaker, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Popover, PopoverAnchor, PopoverContent } from "@/components/ui/popover";
import { ScrollArea } from "@/components/ui/scroll-area";
import type { SystemAudio as SystemAudioValue } from "@/hooks/useSystemAudio";
import { cn } from "@/lib/utils";
import { ListenPanel } from "../listen";
import { PANEL_GAP_PX, usePanelOffset } from "../panel-offset";
import { ModeSwitcher, type PanelMode } from "./ModeSwitcher";
import { OutputDeviceChoice } from "./OutputDeviceChoice";
import { QuickActions } from "./QuickActions";
import { RecordingPanel } from "./RecordingPanel";
import { ResultsSection } from "./ResultsSection";
import { ScreenshotButton, ScreenshotChip } from "./ScreenshotControls";
import { SettingsPanel } from "./SettingsPanel";
import { SetupStep } from "./SetupStep";
import { Warning } from "./Warning";

/** The panel's column is the window less this much (and less what the warning strip adds). */
const PANEL_MARGIN_PX = 64;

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
  const busy = a.isRecordingInContinuousMode || a.isProcessing || a.isAIProcessing;
  const showQuickActions = !a.setupRequired && (a.lastAIResponse !== "" || a.isAIProcessing);
  const errorBox = a.error ? (
    <div role="alert" className="rounded-md border border-destructive/40 bg-destructive/10 p-2 text-sm text-destructive">
      <p className="font-semibold">Error</p>
      <p className="whitespace-pre-wrap break-words">{a.error}</p>
    </div>
  ) : null;

  return (
    <Popover
      open={open}
      onOpenChange={(next) => {
        if (!a.capturing) a.setIsPopoverOpen(next);
      }}
    >
      <PopoverAnchor asChild>
        <Button
          variant="ghost"
          size="icon"
          aria-label={look.title}
          title={look.title}
          data-testid="system-audio-button"
          className={cn(a.capturing && "bg-green-500/15 hover:bg-green-500/25", a.error && "bg-red-500/15 hover:bg-red-500/25")}
          onClick={() => void (a.capturing ? a.stopCapture() : a.startCapture())}
        >
          {look.icon}
        </Button>
      </PopoverAnchor>
      {hasContent ? (
        <PopoverContent
          side="bottom"
          align="end"
          sideOffset={offset}
          collisionPadding={0}
          className="w-screen max-w-[600px] p-0"
          // Like the answer panel: nothing of the page behind it to blur.
          backdrop={false}
          onOpenAutoFocus={(e) => e.preventDefault()}
          data-testid="system-audio-panel"
        >
          <div className="flex flex-col" style={{ height: `calc(100vh - ${PANEL_MARGIN_PX + offset - PANEL_GAP_PX}px)` }}>
            <header className="flex items-center justify-between gap-2 border-b px-3 py-2">
              {a.setupRequired ? (
                <h3 className="text-sm font-semibold">Setup Required</h3>
              ) : (
                <ModeSwitcher mode={mode} onModeChange={chooseMode} disabled={busy} />
              )}
              <div className="flex items-center gap-1">
                {a.setupRequired ? null : (
                  <>
                    <ScreenshotButton held={a.screenshot !== ""} taking={a.isTakingScreenshot} onTake={() => void a.takeScreenshot()} />
                    <Button
                      variant="ghost"
                      size="sm"
                      className="h-7 px-2 text-xs"
                      title="Start a new conversation"
                      onClick={a.startNewConversation}
                    >
                      <Plus /> New
                    </Button>
                  </>
                )}
                {a.capturing ? null : (
                  <Button variant="ghost" size="icon-xs" aria-label="Close" title="Close" onClick={close}>
                    <X />
                  </Button>
                )}
              </div>
            </header>
            <ScrollArea className="min-h-0 flex-1" viewportRef={a.scrollAreaRef}>
              <div className="flex flex-col gap-3 p-3">
                {errorBox}
                {a.setupRequired ? (
                  <SetupStep onGranted={() => void a.startCapture()} />
                ) : mode === "listen" ? (
                  <ListenPanel />
                ) : (
                  <>
                    <OutputDeviceChoice disabled={busy} />
                    {a.screenshot ? <ScreenshotChip base64={a.screenshot} onDrop={a.dropScreenshot} /> : null}
                    <RecordingPanel
                      isVadMode={a.vadConfig.enabled}
                      isRecording={a.isRecordingInContinuousMode}
                      isProcessing={a.isProcessing}
                      isAIProcessing={a.isAIProcessing}
                      recordingProgress={a.recordingProgress}
                      maxDuration={a.vadConfig.max_recording_duration_secs}
                      onStartRecording={() => void a.startContinuousRecording()}
                      onStopAndSend={() => void a.manualStopAndSend()}
                      onIgnore={() => void a.ignoreContinuousRecording()}
                    />
                    <ResultsSection
                      lastTranscription={a.lastTranscription}
                      lastAIResponse={a.lastAIResponse}
                      isAIProcessing={a.isAIProcessing}
                      conversation={a.conversation}
                      conversationMode={conversationMode}
                      setConversationMode={setConversationMode}
                    />
                    <SettingsPanel
                      vadConfig={a.vadConfig}
                      onUpdateVadConfig={a.updateVadConfiguration}
                      useSystemPrompt={a.useSystemPrompt}
                      setUseSystemPrompt={a.setUseSystemPrompt}
                      contextContent={a.contextContent}
                      setContextContent={a.setContextContent}
                    />
                    <Warning isVadMode={a.vadConfig.enabled} />
                  </>
                )}
              </div>
            </ScrollArea>
            {showQuickActions ? (
              <footer className="border-t px-3 py-2">
                <QuickActions
                  actions={a.quickActions}
                  onActionClick={(action) => void a.handleQuickActionClick(action)}
                  onAddAction={a.addQuickAction}
                  onRemoveAction={a.removeQuickAction}
                  isManaging={a.isManagingQuickActions}
                  setIsManaging={a.setIsManagingQuickActions}
                  show={a.showQuickActions}
                  setShow={a.setShowQuickActions}
                />
              </footer>
            ) : null}
          </div>
        </PopoverContent>
      ) : null}
    </Popover>
  );
}
