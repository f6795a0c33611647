// Switches the core's capture of the chosen output device on and off for the
// assistant's runs: a start frees the capture slot and starts detection (or
// waits for manual recordings), a stop ends it, detection follows a change of
// output device, and a capture that ends by itself ends the run with its reason.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { speaker, type VadConfig } from "@/lib/core";
import { errorText } from "@/lib/error-text";
import { deviceArgument, type CaptureRuns } from "@/lib/system-audio";
import { useCoreEvents } from "../useCoreEvents";
import { useGlobalShortcuts } from "../useGlobalShortcuts";
import { useLatest } from "../useLatest";

export interface CaptureRunDeps {
  runs: CaptureRuns;
  vadConfigNow: () => VadConfig;
  /** Whether the run records by hand, as last rendered. */
  isManualNow: () => boolean;
  setError: (error: string) => void;
  showError: (error: string) => void;
  setIsPopoverOpen: (open: boolean) => void;
  beginConversation: () => void;
  /** The run records by hand (`manual`) or with detection. */
  beginRecordingMode: (manual: boolean) => void;
  leaveRecordingMode: () => void;
  endRecordingMode: () => void;
  cancelAnswer: () => void;
  endAnswerBusy: () => void;
  clearAnswer: () => void;
  clearTranscription: () => void;
}

export function useCaptureRun(deps: CaptureRunDeps) {
  const app = useAppContext();
  const shortcuts = useGlobalShortcuts();
  const latest = useLatest({ app, deps });
  const { runs } = deps;
  const [capturing, setCapturing] = useState(false);
  const [setupRequired, setSetupRequired] = useState(false);
  /** The core's capture is listen mode's (started in the panel's Live tab), not this assistant's. */
  const listenOwnsCapture = useRef(false);
  /** The output device the running detection was started on. */
  const startedDevice = useRef<string | null>(null);

  /**
   * Frees the core's capture slot and starts detection on the chosen output.
   * A stop that comes meanwhile wins: no start follows it, and a start the
   * core was already carrying out is stopped again.
   */
  const startDetection = useCallback(async () => {
    const run = runs.current();
    await speaker.stopSystemAudioCapture();
    if (runs.current() !== run) return;
    const outputId = latest.current.app.selectedAudioDevices.output.id;
    startedDevice.current = outputId;
    await speaker.startSystemAudioCapture(latest.current.deps.vadConfigNow(), deviceArgument(outputId));
    if (runs.current() !== run) await speaker.stopSystemAudioCapture();
  }, [latest, runs]);

  const startCapture = useCallback(async () => {
    const d = latest.current.deps;
    d.setError("");
    let run: number | null = null;
    try {
      if (!(await speaker.checkSystemAudioAccess())) {
        setSetupRequired(true);
        d.setIsPopoverOpen(true);
        return;
      }
      const manual = !d.vadConfigNow().enabled;
      run = runs.begin();
      d.beginConversation();
      setSetupRequired(false);
      setCapturing(true);
      d.setIsPopoverOpen(true);
      d.beginRecordingMode(manual);
      if (manual) return;
      await startDetection();
    } catch (err) {
      // A refused start (no sound server, no output device) leaves the assistant off.
      if (run !== null && runs.current() === run && runs.isOn()) {
        runs.off();
        startedDevice.current = null;
        setCapturing(false);
        d.leaveRecordingMode();
      }
      d.showError(errorText(err, ""));
    }
  }, [latest, runs, startDetection]);

  const stopCapture = useCallback(async () => {
    const d = latest.current.deps;
    d.cancelAnswer();
    runs.next();
    try {
      await speaker.stopSystemAudioCapture();
    } catch (err) {
      console.error("Stop capture error:", err);
      // The capture goes on, but the answer in flight was cancelled above.
      d.setError(`Failed to stop capture: ${errorText(err, "")}`);
      d.endAnswerBusy();
      return;
    }
    runs.off();
    startedDevice.current = null;
    setCapturing(false);
    d.clearTranscription();
    d.clearAnswer();
    d.endRecordingMode();
    d.setError("");
    d.setIsPopoverOpen(false);
  }, [latest, runs]);

  // Detection follows a change of the chosen output device.
  const outputId = app.selectedAudioDevices.output.id;
  useEffect(() => {
    if (!runs.isOn() || latest.current.deps.isManualNow()) return;
    if (startedDevice.current === null || startedDevice.current === outputId) return;
    startDetection().catch((err) => latest.current.deps.setError(errorText(err, "")));
  }, [outputId, latest, runs, startDetection]);

  // The shortcut switches the assistant on and off.
  useEffect(() => {
    shortcuts.registerSystemAudioCallback(() => {
      void (runs.isOn() ? stopCapture() : startCapture());
    });
  }, [shortcuts, runs, startCapture, stopCapture]);

  useCoreEvents(
    {
      "capture-started": () => (listenOwnsCapture.current = false),
      "listen-capture-started": () => (listenOwnsCapture.current = true),
      // The capture ended by itself (the output device or the sound server
      // went away): the run is over, its reason shows, and a start works again.
      [speaker.CAPTURE_STOPPED_EVENT]: (payload) => {
        const reason = speaker.captureEndReason(payload);
        // Listen mode shows the end of its own capture.
        if (reason === null || !runs.isOn() || listenOwnsCapture.current) return;
        runs.endedByItself(reason);
        startedDevice.current = null;
        setCapturing(false);
        latest.current.deps.endRecordingMode();
        latest.current.deps.showError(reason);
      },
    },
    (err) => console.error("Failed to setup continuous recording listeners:", err),
  );

  // Unmount: the run ends and the capture stops.
  useEffect(
    () => () => {
      if (runs.isOn()) {
        runs.off();
        runs.next();
      }
      speaker.stopSystemAudioCapture().catch(() => undefined);
    },
    [runs],
  );

  const clearSetupRequired = useCallback(() => setSetupRequired(false), []);

  return { capturing, setupRequired, startCapture, stopCapture, clearSetupRequired };
}
