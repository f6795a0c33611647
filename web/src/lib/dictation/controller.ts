// Dictation: records the microphone while the voice-to-text shortcut is held
// (or between two presses), transcribes the recording and delivers the text
// to the clipboard, pasting it into the focused application on request.
// Plain state outside React, so shortcut handlers always see the current phase.
import type { Provider } from "@/config/providers";
import type { SelectedProvider, TranscriptionRequest } from "@/lib/functions";
import { microphoneErrorMessage, type AudioRecording, type MicrophoneOptions } from "@/lib/audio";
import type { VoiceToTextConfig } from "@/lib/storage";

export const MAX_RECORDING_DURATION_MS = 180_000;
export const MIN_RECORDING_DURATION_MS = 200;
export const SUCCESS_DURATION_MS = 2000;
export const ERROR_DURATION_MS = 3000;
/** A recording smaller than this (in bytes) counts as failed. */
export const MIN_RECORDING_BYTES = 100;

export type DictationPhase = "idle" | "recording" | "transcribing";
export type DictationIcon = "idle" | "recording" | "transcribing" | "success" | "error";

/** What the dictation button shows. */
export interface DictationView {
  iconState: DictationIcon;
  lastTranscription: string;
  /** A sentence for the user while the error icon shows a microphone failure; else null. */
  errorMessage: string | null;
}

export interface DictationProvider {
  provider: Provider;
  selection: SelectedProvider;
}

export interface DictationServices {
  /** Whether a speech-to-text provider is chosen (its variables are not read). */
  hasProvider(): boolean;
  /** The chosen speech-to-text provider with its variables, or null when there is none. */
  readProvider(): Promise<DictationProvider | null>;
  /** The chosen microphone's id ("" or "default" for the default microphone). */
  readMicrophoneId(): string;
  readConfig(): VoiceToTextConfig;
  /** Whether voice-to-text is switched on (the shortcut does nothing otherwise). */
  isEnabled(): boolean;
  record(options: MicrophoneOptions): Promise<AudioRecording>;
  transcribe(request: TranscriptionRequest): Promise<string>;
  writeClipboard(text: string): Promise<void>;
  simulatePaste(): Promise<void>;
  now(): number;
}

export interface Dictation {
  /** Starts when idle, stops when recording, else nothing (the button). */
  toggleRecording(): void;
  /** The voice-to-text shortcut went down. */
  press(): void;
  /** The voice-to-text shortcut went up. */
  release(): void;
  view(): DictationView;
  phase(): DictationPhase;
  /** Releases the microphone and every timer; the dictation does nothing afterwards. */
  dispose(): void;
}

export function createDictation(services: DictationServices, onChange: (view: DictationView) => void): Dictation {
  let phase: DictationPhase = "idle";
  let busy = false;
  // Between a start and the microphone being open. Not a phase: for the
  // outside the dictation is still idle, but a second start must not begin.
  let opening = false;
  // A stop asked for while the microphone was still opening.
  let stopWhenOpen = false;
  let recording: AudioRecording | null = null;
  let startedAt = 0;
  let limitTimer: ReturnType<typeof setTimeout> | null = null;
  let iconTimer: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;
  let view: DictationView = { iconState: "idle", lastTranscription: "", errorMessage: null };

  const publish = (change: Partial<DictationView>) => {
    if (disposed) return;
    view = { ...view, ...change };
    onChange(view);
  };

  /** Shows an icon; "success" and "error" fall back to "idle" after their duration. */
  const showIcon = (iconState: DictationIcon, errorMessage: string | null = null) => {
    if (iconTimer !== null) clearTimeout(iconTimer);
    iconTimer = null;
    const duration = iconState === "success" ? SUCCESS_DURATION_MS : iconState === "error" ? ERROR_DURATION_MS : 0;
    if (duration > 0) {
      iconTimer = setTimeout(() => {
        iconTimer = null;
        publish({ iconState: "idle", errorMessage: null });
      }, duration);
    }
    publish({ iconState, errorMessage });
  };

  const clearLimit = () => {
    if (limitTimer !== null) clearTimeout(limitTimer);
    limitTimer = null;
  };

  const releaseRecording = () => {
    clearLimit();
    recording?.cancel();
    recording = null;
  };

  const fail = (iconMessage: string | null = null) => {
    phase = "idle";
    busy = false;
    showIcon("error", iconMessage);
  };

  const start = async () => {
    if (phase !== "idle" || busy || opening || disposed) return;
    opening = true;
    stopWhenOpen = false;
    let microphone: MicrophoneOptions = {};
    try {
      // Only whether there is one: its variables, read from the credential store, are
      // needed at the stop, and the microphone opens without waiting for them.
      if (!services.hasProvider()) {
        opening = false;
        showIcon("error");
        return;
      }
      microphone = { deviceId: services.readMicrophoneId(), requirement: "preferred" };
      const opened = await services.record(microphone);
      opening = false;
      if (disposed) {
        opened.cancel();
        return;
      }
      recording = opened;
      startedAt = services.now();
      phase = "recording";
      showIcon("recording");
      limitTimer = setTimeout(() => {
        limitTimer = null;
        if (phase === "recording") void stop();
      }, MAX_RECORDING_DURATION_MS);
      if (stopWhenOpen) {
        stopWhenOpen = false;
        await stop();
      }
    } catch (err) {
      console.error("Failed to start recording:", err);
      opening = false;
      releaseRecording();
      fail(microphoneErrorMessage(err, microphone));
    }
  };

  const stop = async () => {
    if (phase !== "recording" || busy || !recording) return;
    const current = recording;
    if (services.now() - startedAt < MIN_RECORDING_DURATION_MS) {
      releaseRecording();
      phase = "idle";
      showIcon("idle");
      return;
    }
    busy = true;
    phase = "transcribing";
    showIcon("transcribing");
    let audio: Blob;
    try {
      audio = await current.stop();
    } catch (err) {
      console.error("Failed to stop recording:", err);
      recording = null;
      clearLimit();
      fail();
      return;
    }
    recording = null;
    clearLimit();
    if (disposed) return;
    if (audio.size < MIN_RECORDING_BYTES) {
      fail();
      return;
    }
    try {
      const provider = await services.readProvider();
      if (!provider) {
        fail();
        return;
      }
      const text = await services.transcribe({
        provider: provider.provider,
        selectedProvider: provider.selection,
        audio,
      });
      if (!text || !text.trim()) {
        fail();
        return;
      }
      await services.writeClipboard(text);
      publish({ lastTranscription: text });
      if (services.readConfig().pasteMode === "auto-paste") {
        await services.simulatePaste().catch(() => undefined);
      }
      phase = "idle";
      busy = false;
      showIcon("success");
    } catch (err) {
      console.error("Transcription failed:", err);
      fail();
    }
  };

  return {
    toggleRecording() {
      if (phase === "idle") void start();
      else if (phase === "recording") void stop();
    },
    press() {
      if (!services.isEnabled()) return;
      if (services.readConfig().recordingMode === "hold-to-talk") {
        if (opening)
          stopWhenOpen = false; // held again before the microphone opened
        else void start();
      } else if (opening) {
        stopWhenOpen = true;
      } else if (phase === "idle") {
        void start();
      } else if (phase === "recording") {
        void stop();
      }
    },
    release() {
      if (!services.isEnabled()) return;
      if (services.readConfig().recordingMode !== "hold-to-talk") return;
      if (opening) stopWhenOpen = true;
      else if (phase === "recording") void stop();
    },
    view: () => view,
    phase: () => phase,
    dispose() {
      disposed = true;
      stopWhenOpen = false;
      releaseRecording();
      if (iconTimer !== null) clearTimeout(iconTimer);
      iconTimer = null;
    },
  };
}
