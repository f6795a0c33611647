// A speech clip from the core, ready for the speech-to-text engine, and the
// time limit of its transcription.

/** The clip's Base64 WAV text as an "audio/wav" file. Throws on text that is not Base64. */
export function clipToWav(base64: string): Blob {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: "audio/wav" });
}

export const TRANSCRIPTION_TIMEOUT_MS = 30_000;
export const TRANSCRIPTION_TIMEOUT_MESSAGE = "Speech transcription timed out (30s)";

/** `work`'s result, or a failure with `message` when `ms` pass first; `work` itself runs on. */
export function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}
