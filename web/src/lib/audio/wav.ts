// 16-bit mono PCM WAV files from float samples.

export const WAV_MIME_TYPE = "audio/wav";
export const SPEECH_SAMPLE_RATE = 16000;

function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

/**
 * Writes the samples as a mono 16-bit PCM WAV file ("audio/wav"). Each sample
 * is clamped to -1…1; negative values scale by 32768, the others by 32767, and
 * the fraction is dropped towards zero.
 */
export function floatArrayToWav(
  samples: ArrayLike<number>,
  sampleRate: number = SPEECH_SAMPLE_RATE,
  format: "wav" = "wav",
): Blob {
  void format; // the only format there is
  const dataBytes = samples.length * 2;
  const buffer = new ArrayBuffer(44 + dataBytes);
  const view = new DataView(buffer);
  writeAscii(view, 0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  writeAscii(view, 8, "WAVE");
  writeAscii(view, 12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // integer PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  writeAscii(view, 36, "data");
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]));
    view.setInt16(44 + i * 2, Math.trunc(s < 0 ? s * 32768 : s * 32767), true);
  }
  return new Blob([buffer], { type: WAV_MIME_TYPE });
}
