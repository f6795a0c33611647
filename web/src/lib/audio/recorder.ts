// Records the microphone as raw samples and hands the recording over as a
// 16 kHz mono 16-bit WAV file.
//
// The web view's MediaRecorder is not used: WebKitGTK on GStreamer 1.22
// records none of "audio/webm;codecs=opus", "audio/webm", "audio/mp4" or
// "audio/ogg" ("unsupported on this platform"). An audio worklet in an audio
// context running at 16 kHz receives the samples instead, so the recording
// needs neither decoding nor resampling afterwards.
import captureWorkletUrl from "./capture-worklet.js?url";
import { openMicrophone, prepareMicrophones, releaseStream, type MicrophoneOptions } from "./microphone";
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

// The page's one audio context for recordings, with the worklet loaded. It is
// made ahead of the first recording (`prepareRecorder`) and kept, suspended
// while nothing records: making it and loading the worklet took most of a
// second on first use, and whatever was said meanwhile was lost.
let shared: Promise<AudioContext> | null = null;
/** Recordings running in the shared context. */
let running = 0;

async function makeContext(): Promise<AudioContext> {
  const context = new AudioContext({ sampleRate: SPEECH_SAMPLE_RATE });
  try {
    await context.audioWorklet.addModule(captureWorkletUrl);
  } catch (err) {
    void context.close().catch(() => undefined);
    throw err;
  }
  if (running === 0) await pause(context);
  return context;
}

/** Suspends the context while no recording runs, so it plays nothing out. */
async function pause(context: AudioContext): Promise<void> {
  if (context.state === "running") await context.suspend().catch(() => undefined);
}

function recorderContext(): Promise<AudioContext> {
  const made = (shared ??= makeContext());
  return made.then(
    (context) => {
      if (context.state !== "closed") return context;
      // Closed from outside: make a new one.
      if (shared === made) shared = null;
      return recorderContext();
    },
    (err: unknown) => {
      if (shared === made) shared = null;
      throw err;
    },
  );
}

/**
 * Makes the recordings' audio context and loads their worklet now, so that the
 * next recording starts with the microphone. Never rejects: a failure is
 * logged, and the next recording tries again.
 */
async function prepareRecorder(): Promise<void> {
  try {
    await recorderContext();
  } catch (err) {
    console.warn("Failed to prepare the recorder:", err);
  }
}

/**
 * Gets the set-up of the microphone and the recorder done now, so that a
 * recording started later begins with the microphone. Opens no microphone;
 * never rejects.
 */
export async function prepareRecording(): Promise<void> {
  await Promise.all([prepareMicrophones(), prepareRecorder()]);
}

/**
 * Records the given stream. The recording owns the stream from here on: it
 * stops its tracks when it ends, and also when starting fails.
 */
export async function startRecording(stream: MediaStream): Promise<AudioRecording> {
  let context: AudioContext;
  try {
    context = await recorderContext();
  } catch (err) {
    releaseStream(stream);
    throw err;
  }
  running += 1;
  let source: MediaStreamAudioSourceNode | null = null;
  let node: AudioWorkletNode | null = null;
  let ended = false;
  const release = () => {
    if (ended) return;
    ended = true;
    if (node) node.port.onmessage = null;
    source?.disconnect();
    node?.disconnect();
    releaseStream(stream);
    running -= 1;
    if (running === 0) void pause(context);
  };
  try {
    source = context.createMediaStreamSource(stream);
    const worklet = new AudioWorkletNode(context, "ombrix-capture", { numberOfInputs: 1, numberOfOutputs: 0 });
    node = worklet;
    const pieces: Float32Array[] = [];
    let flushed: (() => void) | null = null;
    worklet.port.onmessage = (event: MessageEvent<{ samples?: Float32Array; flushed?: boolean }>) => {
      if (event.data.samples) pieces.push(event.data.samples);
      if (event.data.flushed) flushed?.();
    };
    source.connect(worklet);
    if (context.state !== "running") await context.resume();

    let result: Promise<Blob> | null = null;
    const finish = async () => {
      await new Promise<void>((resolve) => {
        flushed = resolve;
        worklet.port.postMessage("flush");
        setTimeout(resolve, FLUSH_TIMEOUT_MS);
      });
      const rate = context.sampleRate;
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
        if (!result) release();
      },
    };
  } catch (err) {
    release();
    throw err;
  }
}

/** Opens the microphone and records it. */
export async function recordMicrophone(options: MicrophoneOptions = {}): Promise<AudioRecording> {
  return startRecording(await openMicrophone(options));
}
