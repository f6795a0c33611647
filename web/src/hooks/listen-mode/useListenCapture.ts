// Listen mode's capture run: started on the default output once any other
// capture has stopped, it hands over a chunk of what the computer plays at a
// fixed interval until it is stopped, ends by itself, or the panel goes.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { speaker } from "@/lib/core";
import { errorText } from "@/lib/error-text";
import { ensureWhisperReady } from "@/lib/functions";
import { setListenModeCapturing } from "@/lib/listen-mode";
import { listenCaptureConfig } from "@/lib/listen-transcript";
import { useCoreEvents } from "../useCoreEvents";
import { useLatest } from "../useLatest";

/** The extra pause after stopping any capture before listen mode starts its own. */
export const LISTEN_START_PAUSE_MS = 350;

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

interface ListenCaptureParts {
  /** The chunk interval a start uses. */
  chunkIntervalSecs: () => number;
  /** Shows a failure, or clears it with null. */
  setError: (message: string | null) => void;
  /** A chunk of what the computer played, as base64 WAV. */
  onChunk: (base64: string) => void;
  /** A new run begins: what the last one heard and answered is put aside. */
  onStart: () => void;
  /** The user stops the run: what is being asked ends too. */
  onStop: () => void;
}

export function useListenCapture(parts: ListenCaptureParts) {
  const appRef = useLatest(useAppContext());
  const partsRef = useLatest(parts);

  const [capturing, setCapturingState] = useState(false);
  const [recordingDuration, setRecordingDuration] = useState(0);
  const capturingRef = useRef(false);
  /** Counts starts: tells one run's end from the next. */
  const run = useRef(0);
  const startInFlight = useRef(false);
  /** The run whose listen task just ended by itself: a reason that follows is its own. */
  const endedRun = useRef<number | null>(null);
  const mounted = useRef(true);

  const setCapturing = useCallback((value: boolean) => {
    capturingRef.current = value;
    setCapturingState(value);
    setListenModeCapturing(value);
  }, []);

  const startCapture = useCallback(async () => {
    if (capturingRef.current || startInFlight.current) return;
    const { setError } = partsRef.current;
    const { selectedSttProvider, allSttProviders } = appRef.current;
    if (!selectedSttProvider.provider) {
      setError("Configure an STT provider in Dev Space");
      return;
    }
    const stt = allSttProviders.find((p) => p.id === selectedSttProvider.provider);
    if (!stt) {
      setError("Selected STT provider not found");
      return;
    }
    startInFlight.current = true;
    try {
      if (stt.isLocalWhisper && !(await ensureWhisperReady().catch(() => false))) {
        setError("Whisper model not available. Please configure in Dev Space.");
        return;
      }
      await speaker.stopSystemAudioCapture().catch(() => undefined);
      await sleep(LISTEN_START_PAUSE_MS);
      if (!mounted.current) return;

      run.current++;
      setCapturing(true);
      setError(null);
      partsRef.current.onStart();
      setRecordingDuration(0);
      try {
        await speaker.startListenCapture(listenCaptureConfig(partsRef.current.chunkIntervalSecs()), null);
      } catch (err) {
        setCapturing(false);
        setError(`Failed to start listen mode: ${errorText(err)}`);
      }
    } finally {
      startInFlight.current = false;
    }
  }, [appRef, partsRef, setCapturing]);

  const stopCapture = useCallback(async () => {
    partsRef.current.onStop();
    try {
      await speaker.stopSystemAudioCapture();
    } catch (err) {
      console.error("Failed to stop listen capture:", err);
      return;
    }
    setCapturing(false);
    setRecordingDuration(0);
  }, [partsRef, setCapturing]);

  useCoreEvents(
    {
      "listen-audio-chunk": (payload) => partsRef.current.onChunk(String(payload)),
      "listen-recording-progress": (payload) => setRecordingDuration(Number(payload) || 0),
      "listen-capture-stopped": () => {
        if (capturingRef.current) endedRun.current = run.current;
        setCapturing(false);
        setRecordingDuration(0);
      },
      // Any stop of the core's capture ends listen mode's too (the system-audio
      // assistant stops it before it starts); afterwards nothing is listening.
      // One with a reason ended by itself (the output device or the sound
      // server went away): the reason shows and a start works again.
      [speaker.CAPTURE_STOPPED_EVENT]: (payload) => {
        const ownEnd = endedRun.current === run.current;
        endedRun.current = null;
        if (startInFlight.current) return;
        const reason = speaker.captureEndReason(payload);
        if (reason !== null && (capturingRef.current || ownEnd)) partsRef.current.setError(reason);
        if (!capturingRef.current) return;
        setCapturing(false);
        setRecordingDuration(0);
      },
    },
    (err) => console.error("Failed to listen to listen mode's capture events:", err),
  );

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      // Nothing is left listening once the panel has gone: end the capture
      // and hand the ask shortcut back to the overlay.
      if (capturingRef.current || startInFlight.current) {
        capturingRef.current = false;
        setListenModeCapturing(false);
        speaker.stopSystemAudioCapture().catch((err) => console.error("Failed to stop listen capture:", err));
      }
    };
  }, []);

  /** Whether a run is capturing now, for callbacks that outlive a render. */
  const isCapturing = useCallback(() => capturingRef.current, []);

  return { capturing, recordingDuration, startCapture, stopCapture, isCapturing };
}
