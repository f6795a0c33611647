// The in-page neural voice-activity detector (Silero VAD on ONNX Runtime's
// WebAssembly build). Its model, audio worklet and run time are bundled into
// our assets under /vad/ and loaded from our own origin; nothing is fetched
// from another host.
import { microphoneErrorMessage, openMicrophone, releaseStream, type MicrophoneOptions } from "./microphone";

/** Where the build puts the detector's files (see vite.config.ts). */
export const VAD_ASSET_PATH = "/vad/";
/** A frame counts as speech while its speech probability is above this. */
export const SPEECH_PROBABILITY_THRESHOLD = 0.6;

/** The detector's own microphone settings. */
const DETECTOR_TRACK: MediaTrackConstraints = {
  channelCount: 1,
  echoCancellation: true,
  autoGainControl: true,
  noiseSuppression: true,
};

export interface SpeechDetectorEvents {
  onSpeechStart?: () => void;
  /** Speech that did not last long enough to count. */
  onMisfire?: () => void;
  /** One utterance, as 16 kHz samples. */
  onSpeechEnd: (samples: Float32Array) => void;
}

export interface SpeechDetector {
  /** Listens (again); opens the microphone. */
  start(): Promise<void>;
  /** Stops listening and releases the microphone. */
  pause(): Promise<void>;
  /** Releases the microphone, the model and the audio context. */
  destroy(): Promise<void>;
}

/**
 * Loads the detector and starts listening on the microphone: the chosen
 * device exactly when one is named (it fails when that device is missing),
 * else the default microphone.
 */
export async function startSpeechDetector(
  deviceId: string | null | undefined,
  events: SpeechDetectorEvents,
): Promise<SpeechDetector> {
  const microphone: MicrophoneOptions = { deviceId, requirement: "exact", constraints: DETECTOR_TRACK };
  // The microphone first: when it cannot be opened, no model is loaded in vain.
  const stream = await openMicrophone(microphone);
  let vad: Awaited<ReturnType<typeof import("@ricky0123/vad-web").MicVAD.new>>;
  try {
    const { MicVAD } = await import("@ricky0123/vad-web");
    vad = await MicVAD.new({
      baseAssetPath: VAD_ASSET_PATH,
      onnxWASMBasePath: VAD_ASSET_PATH,
      positiveSpeechThreshold: SPEECH_PROBABILITY_THRESHOLD,
      getStream: async () => stream,
      resumeStream: () => openMicrophone(microphone),
      pauseStream: async (paused) => releaseStream(paused),
      onSpeechStart: () => events.onSpeechStart?.(),
      onVADMisfire: () => events.onMisfire?.(),
      onSpeechEnd: (samples) => events.onSpeechEnd(samples),
      startOnLoad: true,
    });
  } catch (err) {
    releaseStream(stream);
    throw err;
  }
  return {
    start: () => vad.start(),
    pause: () => vad.pause(),
    destroy: () => vad.destroy(),
  };
}

const MICROPHONE_ERRORS = new Set([
  "NotAllowedError",
  "SecurityError",
  "NotFoundError",
  "OverconstrainedError",
  "NotReadableError",
  "AbortError",
  "NotSupportedError",
]);

/** A sentence for the user when the detector cannot start on the given microphone. */
export function speechDetectorErrorMessage(err: unknown, deviceId: string | null | undefined): string {
  const name = err instanceof Error || err instanceof DOMException ? err.name : "";
  if (MICROPHONE_ERRORS.has(name)) return microphoneErrorMessage(err, { deviceId, requirement: "exact" });
  const detail = err instanceof Error && err.message ? `: ${err.message}` : "";
  return `Voice detection could not start${detail}`;
}
