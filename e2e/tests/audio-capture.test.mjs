// The page's own audio capture in the real web view: the recorder's 16 kHz
// WAV and the neural voice-activity detector, both hearing a phrase spoken
// into the test session's sink.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { speakIntoSink, useSinkAsMicrophone } from "../lib/audio.mjs";

let app;
let removeMicrophone;

before(async () => {
  removeMicrophone = useSinkAsMicrophone();
  app = await startApp();
  await openProbe(app);
});

after(async () => {
  await app?.close();
  removeMicrophone?.();
});

/** Reads a WAV recording in the page: its header fields and how loud it is. */
const describeWav = async (blob) => {
  const view = new DataView(await blob.arrayBuffer());
  let peak = 0;
  for (let i = 44; i < view.byteLength; i += 2) peak = Math.max(peak, Math.abs(view.getInt16(i, true)));
  return {
    type: blob.type,
    riff: String.fromCharCode(...new Uint8Array(await blob.slice(0, 4).arrayBuffer())),
    channels: view.getUint16(22, true),
    rate: view.getUint32(24, true),
    bits: view.getUint16(34, true),
    seconds: view.getUint32(40, true) / 2 / view.getUint32(24, true),
    peak,
  };
};

test("the recorder hands over what the microphone heard as a 16 kHz mono WAV", async () => {
  await app.run(async () => {
    const { audio } = window.__ombrixE2E;
    // A device that is not there only counts as a preference: the default microphone records.
    window.__recording = await audio.recordMicrophone({ deviceId: "no-such-device", requirement: "preferred" });
  });
  // Spoken once the recorder runs; it records until the phrase has played.
  const speech = speakIntoSink("Recording through the worklet works.");
  await speech.done;
  const out = await app.run(async (describe) => {
    const recording = window.__recording;
    const wav = await recording.stop();
    const tracks = recording.stream.getTracks().map((t) => t.readyState);
    return { ...(await eval(describe)(wav)), mimeType: recording.mimeType, tracks };
  }, describeWav.toString());
  assert.equal(out.type, "audio/wav");
  assert.equal(out.mimeType, "audio/wav");
  assert.equal(out.riff, "RIFF");
  assert.deepEqual([out.channels, out.rate, out.bits], [1, 16000, 16]);
  assert.ok(
    out.seconds >= speech.seconds && out.seconds < speech.seconds + 10,
    `recorded ${out.seconds} s of a ${speech.seconds}-s phrase`,
  );
  assert.ok(out.peak > 3000, `the phrase is missing (peak ${out.peak})`);
  assert.deepEqual(out.tracks, ["ended"], "the microphone was not released");
});

test("a chosen microphone that is missing is named in the error", async () => {
  const message = await app.run(async () => {
    const { audio } = window.__ombrixE2E;
    const options = { deviceId: "no-such-device", requirement: "exact" };
    try {
      await audio.recordMicrophone(options);
      return "opened";
    } catch (err) {
      return audio.microphoneErrorMessage(err, options);
    }
  });
  assert.equal(message, "The selected microphone was not found.");
});

test("the speech detector runs from our own files and hands over an utterance", async () => {
  const fetched = await app.run(async () => {
    const { audio } = window.__ombrixE2E;
    const urls = [];
    const fetchBefore = window.fetch;
    window.fetch = (input, init) => {
      urls.push(String(input instanceof Request ? input.url : new URL(input, location.href)));
      return fetchBefore(input, init);
    };
    window.__utterances = [];
    try {
      window.__detector = await audio.startSpeechDetector("", {
        onSpeechEnd: (samples) => window.__utterances.push(samples.length),
      });
    } finally {
      window.fetch = fetchBefore;
    }
    return urls;
  });
  // The model and the WebAssembly run time come from our own origin.
  assert.ok(
    fetched.some((u) => u.endsWith(".onnx")),
    `fetched ${fetched}`,
  );
  assert.ok(
    fetched.some((u) => u.endsWith(".wasm")),
    `fetched ${fetched}`,
  );
  for (const url of fetched) assert.ok(url.startsWith("ombrix://localhost/vad/"), `${url} is not ours`);

  await speakIntoSink("The detector should hear this whole sentence clearly.", { leadInSeconds: 0.5 }).done;
  const utterances = await app.waitFor(() => window.__utterances.length > 0 && window.__utterances, {
    timeout: 10000,
  });
  await app.run(() => window.__detector.destroy());
  assert.equal(utterances.length, 1);
  // The sentence lasts about 3 s at 16 kHz.
  assert.ok(utterances[0] > 16000 * 2 && utterances[0] < 16000 * 8, `utterance of ${utterances[0]} samples`);
});
