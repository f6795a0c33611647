// The system-audio assistant: switches the core's capture of an output device
// on and off, has each speech clip transcribed, asks the AI about it, streams
// the answer and keeps the run's exchanges as one conversation. Each of these
// is a hook of its own (./system-audio); this one puts them together.
import { useCallback, useState } from "react";
import type { VadConfig } from "@/lib/core";
import { createCaptureRuns } from "@/lib/system-audio";
import { useAnswerStream } from "./system-audio/useAnswerStream";
import { useCaptureRun } from "./system-audio/useCaptureRun";
import { useClipTranscription } from "./system-audio/useClipTranscription";
import { useConversation } from "./system-audio/useConversation";
import { useManualRecording } from "./system-audio/useManualRecording";
import { usePanelKeys } from "./system-audio/usePanelKeys";
import { usePanelFollows, usePanelState } from "./system-audio/usePanelState";
import { useQuickActions } from "./system-audio/useQuickActions";
import { useScreenshotAttach } from "./system-audio/useScreenshotAttach";
import { useSystemAudioSettings } from "./system-audio/useSystemAudioSettings";
import { useWindowResize } from "./useWindowResize";

export { SCROLL_STEP_PX } from "./system-audio/usePanelKeys";

export function useSystemAudio() {
  const { resizeWindow } = useWindowResize();
  const [runs] = useState(createCaptureRuns);
  const panel = usePanelState();
  const { setError, showError, setIsPopoverOpen } = panel;
  const settings = useSystemAudioSettings();
  const { vadConfigNow, systemPromptNow } = settings;
  const screenshot = useScreenshotAttach();
  const conversation = useConversation();
  const { conversationNow } = conversation;
  const answers = useAnswerStream({ setError, endReasonNow: runs.endReason, addExchange: conversation.addExchange });
  const { answer } = answers;
  const clips = useClipTranscription({
    runs,
    setError,
    showError,
    takeHeldScreenshot: screenshot.takeHeld,
    answer,
    systemPromptNow,
    conversationNow,
  });
  const recording = useManualRecording({
    runs,
    vadConfigNow,
    setError,
    setIsProcessing: clips.setIsProcessing,
    settleProcessing: clips.settleProcessing,
    endAnswerBusy: answers.endBusy,
  });
  const capture = useCaptureRun({
    runs,
    vadConfigNow,
    isManualNow: recording.isManualNow,
    setError,
    showError,
    setIsPopoverOpen,
    beginConversation: conversation.begin,
    beginRecordingMode: recording.beginRun,
    leaveRecordingMode: recording.leaveRun,
    endRecordingMode: recording.endRun,
    cancelAnswer: answers.cancel,
    endAnswerBusy: answers.endBusy,
    clearAnswer: answers.clear,
    clearTranscription: clips.clear,
  });
  const quick = useQuickActions({
    setError,
    systemPromptNow,
    conversationNow,
    lastTranscriptionNow: clips.lastTranscriptionNow,
    addUserMessage: conversation.addUserMessage,
    answer,
  });

  // The panel is open while something is on or shown.
  const shouldOpen =
    capture.capturing ||
    capture.setupRequired ||
    answers.isAIProcessing ||
    answers.lastAIResponse !== "" ||
    panel.error !== "";
  usePanelFollows(shouldOpen, setIsPopoverOpen, resizeWindow);

  const scrollAreaRef = usePanelKeys({
    isPopoverOpen: panel.isPopoverOpen,
    isContinuousMode: recording.isContinuousMode,
    isRecordingInContinuousMode: recording.isRecordingInContinuousMode,
    isProcessing: clips.isProcessing,
    isAIProcessing: answers.isAIProcessing,
    startContinuousRecording: recording.startContinuousRecording,
    manualStopAndSend: recording.manualStopAndSend,
    ignoreContinuousRecording: recording.ignoreContinuousRecording,
  });

  const { followDetection } = recording;
  const { updateVadConfig } = settings;
  const updateVadConfiguration = useCallback(
    (config: VadConfig) => {
      if (vadConfigNow().enabled !== config.enabled) followDetection(config.enabled);
      updateVadConfig(config);
    },
    [vadConfigNow, followDetection, updateVadConfig],
  );

  const { clearSetupRequired } = capture;
  const { begin: beginConversation } = conversation;
  const { clear: clearTranscription } = clips;
  const { clear: clearAnswer } = answers;
  const { backToSystemPrompt } = settings;
  const startNewConversation = useCallback(() => {
    beginConversation();
    clearTranscription();
    clearAnswer();
    setError("");
    clearSetupRequired();
    // The panel stays open while the assistant is on: nothing else would reopen it during the run.
    setIsPopoverOpen(runs.isOn());
    backToSystemPrompt();
  }, [
    runs,
    beginConversation,
    clearTranscription,
    clearAnswer,
    setError,
    clearSetupRequired,
    setIsPopoverOpen,
    backToSystemPrompt,
  ]);

  return {
    capturing: capture.capturing,
    isProcessing: clips.isProcessing,
    isAIProcessing: answers.isAIProcessing,
    lastTranscription: clips.lastTranscription,
    lastAIResponse: answers.lastAIResponse,
    error: panel.error,
    setupRequired: capture.setupRequired,
    isPopoverOpen: panel.isPopoverOpen,
    conversation: conversation.conversation,
    useSystemPrompt: settings.useSystemPrompt,
    contextContent: settings.contextContent,
    quickActions: quick.quickActions,
    isManagingQuickActions: quick.isManagingQuickActions,
    showQuickActions: quick.showQuickActions,
    vadConfig: settings.vadConfig,
    isContinuousMode: recording.isContinuousMode,
    isRecordingInContinuousMode: recording.isRecordingInContinuousMode,
    recordingProgress: recording.recordingProgress,
    /** A screenshot (bare Base64 PNG) that goes with the next answered clip. */
    screenshot: screenshot.screenshot,
    isTakingScreenshot: screenshot.isTakingScreenshot,
    startCapture: capture.startCapture,
    stopCapture: capture.stopCapture,
    setIsPopoverOpen,
    startNewConversation,
    handleQuickActionClick: quick.handleQuickActionClick,
    addQuickAction: quick.addQuickAction,
    removeQuickAction: quick.removeQuickAction,
    setIsManagingQuickActions: quick.setIsManagingQuickActions,
    setShowQuickActions: quick.setShowQuickActions,
    setUseSystemPrompt: settings.setUseSystemPrompt,
    setContextContent: settings.setContextContent,
    updateVadConfiguration,
    startContinuousRecording: recording.startContinuousRecording,
    manualStopAndSend: recording.manualStopAndSend,
    ignoreContinuousRecording: recording.ignoreContinuousRecording,
    takeScreenshot: screenshot.takeScreenshot,
    dropScreenshot: screenshot.dropScreenshot,
    resizeWindow,
    scrollAreaRef,
  };
}

export type SystemAudio = ReturnType<typeof useSystemAudio>;
