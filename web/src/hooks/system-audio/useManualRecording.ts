// Manual mode of the assistant: with detection off, the user starts a
// recording, sends it (Stop & Send) or drops it, and the core reports its
// progress.
import { useCallback, useState } from "react";
import { useAppContext } from "@/contexts";
import { speaker, type VadConfig } from "@/lib/core";
import { errorText } from "@/lib/error-text";
import { deviceArgument, type CaptureRuns } from "@/lib/system-audio";
import { useCoreEvents } from "../useCoreEvents";
import { useLatest } from "../useLatest";

export interface ManualRecordingDeps {
  runs: CaptureRuns;
  vadConfigNow: () => VadConfig;
  setError: (error: string) => void;
  /** Whether a clip is being transcribed (or a Stop & Send waits for its clip). */
  setIsProcessing: (busy: boolean) => void;
  /** `isProcessing` stays only for clips in flight. */
  settleProcessing: () => void;
  /** No answer is shown as running. */
  endAnswerBusy: () => void;
}

export function useManualRecording(deps: ManualRecordingDeps) {
  const app = useAppContext();
  const latest = useLatest({ app, deps });
  /** The run records by hand (detection off). */
  const [isContinuousMode, setIsContinuousMode] = useState(false);
  const [isRecordingInContinuousMode, setIsRecording] = useState(false);
  /** Seconds recorded so far. */
  const [recordingProgress, setRecordingProgress] = useState(0);
  const now = useLatest({ isContinuousMode, isRecordingInContinuousMode });

  /** A run begins, by hand (`manual`) or with detection. */
  const beginRun = useCallback((manual: boolean) => {
    setIsContinuousMode(manual);
    setRecordingProgress(0);
    if (manual) setIsRecording(false);
  }, []);
  /** Whether the run records by hand, as last rendered. */
  const isManualNow = useCallback(() => now.current.isContinuousMode, [now]);
  /** The run's start was refused. */
  const leaveRun = useCallback(() => setIsContinuousMode(false), []);
  /** The run is over: no recording, no manual mode. */
  const endRun = useCallback(() => {
    setIsContinuousMode(false);
    setIsRecording(false);
    setRecordingProgress(0);
  }, []);
  /** Detection was switched on or off: a run that is on follows it. */
  const followDetection = useCallback(
    (enabled: boolean) => {
      if (!latest.current.deps.runs.isOn()) return;
      setIsContinuousMode(!enabled);
      if (!enabled) setIsRecording(false);
    },
    [latest],
  );

  const startContinuousRecording = useCallback(async () => {
    const { vadConfigNow, setError } = latest.current.deps;
    setRecordingProgress(0);
    setError("");
    try {
      await speaker.startSystemAudioCapture(
        { ...vadConfigNow(), enabled: false },
        deviceArgument(latest.current.app.selectedAudioDevices.output.id),
      );
    } catch (err) {
      console.error("Failed to start continuous recording:", err);
      setError(`Failed to start recording: ${errorText(err, "")}`);
    }
  }, [latest]);

  const manualStopAndSend = useCallback(async () => {
    if (!now.current.isContinuousMode) {
      console.warn("Not in continuous mode");
      return;
    }
    const { setError, setIsProcessing } = latest.current.deps;
    setIsProcessing(true);
    try {
      await speaker.manualStopContinuous();
    } catch (err) {
      console.error("Manual stop error:", err);
      setError(`Failed to manually stop: ${errorText(err, "")}`);
      setIsProcessing(false);
    }
  }, [latest, now]);

  const ignoreContinuousRecording = useCallback(async () => {
    if (!now.current.isContinuousMode || !now.current.isRecordingInContinuousMode) return;
    const { setError, setIsProcessing } = latest.current.deps;
    try {
      await speaker.stopSystemAudioCapture();
      setRecordingProgress(0);
      setIsProcessing(false);
      setIsRecording(false);
    } catch (err) {
      console.error("Failed to ignore recording:", err);
      setError(`Failed to ignore recording: ${errorText(err, "")}`);
    }
  }, [latest, now]);

  useCoreEvents(
    {
      "continuous-recording-start": () => {
        setRecordingProgress(0);
        setIsRecording(true);
      },
      "recording-progress": (seconds) => setRecordingProgress(Number(seconds) || 0),
      // The recording's clip came before this event: a Stop & Send whose clip never came is over too.
      "continuous-recording-stopped": () => {
        setRecordingProgress(0);
        setIsRecording(false);
        latest.current.deps.settleProcessing();
      },
      "audio-encoding-error": (message) => {
        console.error("Audio encoding error:", message);
        const { setError, settleProcessing, endAnswerBusy } = latest.current.deps;
        setError(`Failed to process audio: ${message}`);
        settleProcessing();
        endAnswerBusy();
        setIsRecording(false);
      },
      "speech-discarded": (reason) => console.log("Speech discarded:", reason),
    },
    (err) => console.error("Failed to setup continuous recording listeners:", err),
  );

  return {
    isContinuousMode,
    isRecordingInContinuousMode,
    recordingProgress,
    isManualNow,
    beginRun,
    leaveRun,
    endRun,
    followDetection,
    startContinuousRecording,
    manualStopAndSend,
    ignoreContinuousRecording,
  };
}
