// System-audio capture in the core: the output device's loopback, voice-activity
// detection and manual recordings. Clips arrive in "speech-detected".
import { invoke } from "./invoke";

/** The voice-activity settings the core detects and records with. */
export interface VadConfig {
  /** true: automatic detection; false: manual recording. */
  enabled: boolean;
  hop_size: number;
  sensitivity_rms: number;
  peak_threshold: number;
  silence_chunks: number;
  min_speech_chunks: number;
  pre_speech_chunks: number;
  noise_gate_threshold: number;
  max_recording_duration_secs: number;
}

/** An audio endpoint: `name` is its description as the sound server shows it. */
export interface AudioDevice {
  id: string;
  name: string;
  is_default: boolean;
}

export const checkSystemAudioAccess = (): Promise<boolean> => invoke<boolean>("check_system_audio_access");
export const requestSystemAudioAccess = (): Promise<void> => invoke<void>("request_system_audio_access");

/** Starts detection (`enabled` true) or one manual recording on the device (null: the default output). */
export const startSystemAudioCapture = (vadConfig: VadConfig | null, deviceId: string | null): Promise<void> =>
  invoke<void>("start_system_audio_capture", { vadConfig, deviceId });

/** Stops whatever capture runs; the stopped task sends nothing more. */
export const stopSystemAudioCapture = (): Promise<void> => invoke<void>("stop_system_audio_capture");

/** Ends a manual recording: its whole clip follows in "speech-detected". */
export const manualStopContinuous = (): Promise<void> => invoke<void>("manual_stop_continuous");

export const updateVadConfig = (config: VadConfig): Promise<void> => invoke<void>("update_vad_config", { config });

export const getOutputDevices = (): Promise<AudioDevice[]> => invoke<AudioDevice[]>("get_output_devices");

export const getInputDevices = (): Promise<AudioDevice[]> => invoke<AudioDevice[]>("get_input_devices");

/**
 * Starts listen mode's capture on the device (null: the default output): the
 * core cuts the stream into chunks by `config` and sends each in "speech-detected".
 */
export const startListenCapture = (config: ListenCaptureConfig, deviceId: string | null): Promise<void> =>
  invoke<void>("start_listen_capture", { config, deviceId });

/** Listen mode's chunking: a chunk every `chunk_interval_secs`, of at most `chunk_duration_secs`. */
export interface ListenCaptureConfig {
  chunk_interval_secs: number;
  chunk_duration_secs: number;
}

export const SPEECH_DETECTED_EVENT = "speech-detected";

/**
 * Sent when a capture ends: with null after a stop that was asked for, with
 * `{ reason }` when it ended by itself (its output device or the sound server
 * went away).
 */
export const CAPTURE_STOPPED_EVENT = "capture-stopped";

/** Why a capture ended by itself, from a "capture-stopped" payload; null for a stop that was asked for. */
export function captureEndReason(payload: unknown): string | null {
  if (typeof payload !== "object" || payload === null) return null;
  const reason = (payload as { reason?: unknown }).reason;
  return typeof reason === "string" ? reason : null;
}
