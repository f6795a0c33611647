// Transcription by the core's local recogniser.
import { speechModels } from "@/lib/core";
import { blobToBase64 } from "./template";

/** The speech model loaded when none is active. */
export const DEFAULT_WHISPER_MODEL = "base.en";

export const WHISPER_NOT_AVAILABLE = "Whisper model not available. Please check Dev Space settings.";

let preparing: Promise<boolean> | null = null;

/** A core call whose failure rejects with an Error carrying the core's text. */
async function command<T>(call: Promise<T>): Promise<T> {
  try {
    return await call;
  } catch (err) {
    throw err instanceof Error ? err : new Error(String(err));
  }
}

async function prepare(): Promise<boolean> {
  // A failure of this query is not caught: the caller sees the core's error text.
  const active = await command(speechModels.activeModel());
  if (active) return true;
  try {
    await speechModels.loadModel(DEFAULT_WHISPER_MODEL);
    return true;
  } catch (err) {
    if (!String(err).includes("not downloaded")) return false;
  }
  try {
    await speechModels.downloadModel(DEFAULT_WHISPER_MODEL);
    await speechModels.loadModel(DEFAULT_WHISPER_MODEL);
    return true;
  } catch {
    return false;
  }
}

/**
 * True when the local recogniser has a model loaded, loading (and first
 * downloading) "base.en" when none is. Calls made while a preparation runs
 * share it, so the page never downloads or loads the model twice at once.
 */
export function ensureWhisperReady(): Promise<boolean> {
  preparing ??= prepare().finally(() => {
    preparing = null;
  });
  return preparing;
}

/** The local recogniser's transcript of a clip (empty when it heard nothing). */
export async function fetchLocalWhisper(audio: Blob): Promise<string> {
  if (!(await ensureWhisperReady())) throw new Error(WHISPER_NOT_AVAILABLE);
  const audioBase64 = await blobToBase64(audio);
  const text = await command(speechModels.transcribe(audioBase64, 16000));
  return text ?? "";
}
