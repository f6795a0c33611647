import { describe, expect, it } from "vitest";
import { floatArrayToWav } from "./wav";

// jsdom's Blob has no arrayBuffer(); its FileReader reads one.
function bytesOf(blob: Blob): Promise<DataView> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new DataView(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

const ascii = (view: DataView, at: number, n: number) =>
  String.fromCharCode(...Array.from({ length: n }, (_, i) => view.getUint8(at + i)));

describe("floatArrayToWav", () => {
  it.each([
    [-1, -32768],
    [1, 32767],
    [0.5, 16383],
    [-0.5, -16384],
    [1.7, 32767],
    [-1.7, -32768],
    [0, 0],
    [0.99999, 32766],
    [-0.00001, 0],
    [Number.NaN, 0],
  ])("writes the sample %s as %s", async (sample, expected) => {
    const view = await bytesOf(floatArrayToWav(new Float32Array([sample]), 16000, "wav"));
    expect(view.getInt16(44, true)).toBe(expected);
  });

  it.each([16000, 44100])("writes a mono 16-bit PCM header at %s Hz", async (rate) => {
    const samples = new Float32Array([0, 0.25, -0.25, 1, -1]);
    const blob = floatArrayToWav(samples, rate, "wav");
    expect(blob.type).toBe("audio/wav");
    expect(blob.size).toBe(44 + 2 * samples.length);
    const view = await bytesOf(blob);
    expect(ascii(view, 0, 4)).toBe("RIFF");
    expect(view.getUint32(4, true)).toBe(36 + 2 * samples.length);
    expect(ascii(view, 8, 4)).toBe("WAVE");
    expect(ascii(view, 12, 4)).toBe("fmt ");
    expect(view.getUint32(16, true)).toBe(16);
    expect(view.getUint16(20, true)).toBe(1);
    expect(view.getUint16(22, true)).toBe(1);
    expect(view.getUint32(24, true)).toBe(rate);
    expect(view.getUint32(28, true)).toBe(rate * 2);
    expect(view.getUint16(32, true)).toBe(2);
    expect(view.getUint16(34, true)).toBe(16);
    expect(ascii(view, 36, 4)).toBe("data");
    expect(view.getUint32(40, true)).toBe(2 * samples.length);
    expect([0, 1, 2, 3, 4].map((i) => view.getInt16(44 + 2 * i, true))).toEqual([0, 8191, -8192, 32767, -32768]);
  });

  it("writes an empty recording as a bare header at 16 kHz by default", async () => {
    const view = await bytesOf(floatArrayToWav([]));
    expect(view.byteLength).toBe(44);
    expect(view.getUint32(24, true)).toBe(16000);
    expect(view.getUint32(40, true)).toBe(0);
  });
});
