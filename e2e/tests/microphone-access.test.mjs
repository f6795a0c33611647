// Our pages may capture audio and list the microphones; every other kind of
// capture and permission is refused.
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

test("the microphone opens for our page and hears what is played", async () => {
  const speech = speakIntoSink("Testing the microphone, one two three.", { leadInSeconds: 0.5 });
  const out = await app.run(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const [track] = stream.getAudioTracks();
    const ctx = new AudioContext();
    const analyser = ctx.createAnalyser();
    ctx.createMediaStreamSource(stream).connect(analyser);
    const buf = new Float32Array(analyser.fftSize);
    let peak = 0;
    for (let i = 0; i < 60 && peak < 0.05; i++) {
      await new Promise((r) => setTimeout(r, 50));
      analyser.getFloatTimeDomainData(buf);
      for (const v of buf) peak = Math.max(peak, Math.abs(v));
    }
    const devices = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === "audioinput");
    const result = { label: track.label, state: track.readyState, peak, inputs: devices.map((d) => d.label) };
    stream.getTracks().forEach((t) => t.stop());
    await ctx.close();
    return result;
  });
  speech.stop();
  assert.equal(out.label, "Test-Microphone");
  assert.equal(out.state, "live");
  assert.ok(out.peak >= 0.05, `heard nothing (peak ${out.peak})`);
  assert.deepEqual(out.inputs, ["Test-Microphone"]);
});

test("camera, screen, location and notifications are refused", async () => {
  const out = await app.run(async () => {
    const outcome = (p) =>
      p.then(
        (s) => {
          s.getTracks?.().forEach((t) => t.stop());
          return "granted";
        },
        (e) => e.name,
      );
    return {
      video: await outcome(navigator.mediaDevices.getUserMedia({ video: true })),
      audioAndVideo: await outcome(navigator.mediaDevices.getUserMedia({ audio: true, video: true })),
      display: await outcome(navigator.mediaDevices.getDisplayMedia({ video: true })),
      notifications: await Notification.requestPermission(),
      location: await new Promise((resolve) =>
        navigator.geolocation.getCurrentPosition(
          () => resolve("granted"),
          (e) => resolve(e.code === e.PERMISSION_DENIED ? "denied" : `error ${e.code}`),
          { timeout: 10000 },
        ),
      ),
    };
  });
  assert.notEqual(out.video, "granted");
  assert.notEqual(out.audioAndVideo, "granted");
  assert.notEqual(out.display, "granted");
  assert.equal(out.notifications, "denied");
  assert.equal(out.location, "denied");
});
