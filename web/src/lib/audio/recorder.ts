// Records the microphone as raw samples and hands the recording over as a
// 16 kHz mono 16-bit WAV file.
//
// The web view's MediaRecorder is not used: WebKitGTK on GStreamer 1.22
// records none of "audio/webm;codecs=opus", "audio/webm", "audio/mp4" or
// "audio/ogg" ("unsupported on this platform"). An audio worklet in an audio
// context running at 16 kHz receives the samples instead, so the recording
// needs neither decoding nor resampling afterwards.
import captureWorkletUrl from "./capture-worklet.js?url";
import { openMicrophone, releaseStream, type MicrophoneOptions } from "./microphone";
import { floatArrayToWav, SPEECH_SAMPLE_RATE, WAV_MIME_TYPE } from "./wav";

/** How long `stop` waits for the worklet's last samples. */
const FLUSH_TIMEOUT_MS = 500;

export interface AudioRecording {
  /** The microphone's stream, for a level display. */
  readonly stream: MediaStream;
  /** The media type of the recording `stop` answers: "audio/wav". */
  readonly mimeType: string;
  /** Stops, releases the microphone and answers the recording (16-bit mono WAV at 16 kHz); later calls answer the same. */
  stop(): Promise<Blob>;
  /** Stops and releases everything; the recording is dropped. Does nothing once `stop` was called. */
  cancel(): void;
}

function joinPieces(pieces: readonly Float32Array[]): Float32Array {
  const all = new Float32Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

/**
 * Records the given stream. The recording owns the stream from here on: it
 * stops its tracks when it ends, and also when starting fails.
 */
export async function startRecording(stream: MediaStream): Promise<AudioRecording> {
  let context: AudioContext | null = null;
  try {
    context = new AudioContext({ sampleRate: SPEECH_SAMPLE_RATE });
    await context.audioWorklet.addModule(captureWorkletUrl);
    const source = context.createMediaStreamSource(stream);
    const node = new AudioWorkletNode(context, "ombrix-capture", { numberOfInputs: 1, numberOfOutputs: 0 });
    const pieces: Float32Array[] = [];
    let flushed: (() => void) | null = null;
    node.port.onmessage = (event: MessageEvent<{ samples?: Float32Array; flushed?: boolean }>) => {
      if (event.data.samples) pieces.push(event.data.samples);
      if (event.data.flushed) flushed?.();
    };
    source.connect(node);
    if (context.state === "suspended") await context.resume();

    const ctx = context;
    let ended = false;
    let result: Promise<Blob> | null = null;
    const release = () => {
      ended = true;
      node.port.onmessage = null;
      source.disconnect();
      releaseStream(stream);
      void ctx.close().catch(() => undefined);
    };
    const finish = async () => {
      await new Promise<void>((resolve) => {
        flushed = resolve;
        node.port.postMessage("flush");
        setTimeout(resolve, FLUSH_TIMEOUT_MS);
      });
      const rate = ctx.sampleRate;
      release();
      return floatArrayToWav(joinPieces(pieces), rate);
    };
    return {
      stream,
      mimeType: WAV_MIME_TYPE,
      stop() {
        if (ended && !result) return Promise.reject(new Error("The recording was cancelled"));
        result ??= finish();
        return result;
      },
      cancel() {
        if (!ended && !result) release();
      },
    };
  } catch (err) {
    releaseStream(stream);
    void context?.close().catch(() => undefined);
    throw err;
  }
}

/** Opens the microphone and records it. */
export async function recordMicrophone(options: MicrophoneOptions = {}): Promise<AudioRecording> {
  return startRecording(await openMicrophone(options));
}
