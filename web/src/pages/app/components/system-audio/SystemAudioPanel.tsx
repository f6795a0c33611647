// The system-audio panel below the bar's button: the assistant's modes, its
// results and settings. It comes in a chunk of its own, loaded when the panel
// first opens (or the button is pointed at), so that the bar's start loads
// and runs none of it (SystemAudio.tsx).
import type { RefObject } from "react";
import { Plus, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Popover, PopoverAnchor, PopoverContent } from "@/components/ui/popover";
import { ScrollArea } from "@/components/ui/scroll-area";
import type { SystemAudio as SystemAudioValue } from "@/hooks/useSystemAudio";
import { ListenPanel } from "../listen";
import { BAR_PANEL, PANEL_GAP_PX } from "../panel-offset";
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

export interface SystemAudioPanelProps {
  a: SystemAudioValue;
  /** The bar's system-audio button: the panel opens below it. */
  anchor: RefObject<HTMLElement | null>;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The panel's distance below the bar (usePanelOffset). */
  offset: number;
  mode: PanelMode;
  chooseMode: (mode: PanelMode) => void;
  conversationMode: boolean;
  setConversationMode: (on: boolean) => void;
  close: () => void;
}

export function SystemAudioPanel({
  a,
  anchor,
  open,
  onOpenChange,
  offset,
  mode,
  chooseMode,
  conversationMode,
  setConversationMode,
  close,
}: SystemAudioPanelProps) {
  const busy = a.isRecordingInContinuousMode || a.isProcessing || a.isAIProcessing;
  const showQuickActions = !a.setupRequired && (a.lastAIResponse !== "" || a.isAIProcessing);
  const errorBox = a.error ? (
    <div
      role="alert"
      className="rounded-md border border-destructive/40 bg-destructive/10 p-2 text-sm text-destructive"
    >
      <p className="font-semibold">Error</p>
      <p className="whitespace-pre-wrap break-words">{a.error}</p>
    </div>
  ) : null;

  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverAnchor virtualRef={anchor} />
      <PopoverContent
        {...BAR_PANEL}
        align="end"
        sideOffset={offset}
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
                  <ScreenshotButton
                    held={a.screenshot !== ""}
                    taking={a.isTakingScreenshot}
                    onTake={() => void a.takeScreenshot()}
                  />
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
    </Popover>
  );
}
