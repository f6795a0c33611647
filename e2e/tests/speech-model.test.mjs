// Local speech recognition in the real app: the page's own path from a
// microphone recording to a transcript, with a synthetic whisper model in the
// models folder of the app's data directory.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { speakIntoSink, useSinkAsMicrophone } from "../lib/audio.mjs";

const generator = join(dirname(fileURLToPath(import.meta.url)), "../../core/tests/tools/synthetic_whisper_model.py");

let app;
let removeMicrophone;

before(async () => {
  const home = mkdtempSync(join(tmpdir(), "ombrix-e2e-"));
  const models = join(home, ".local/share/com.kestrelwood.ombrix/models");
  mkdirSync(models, { recursive: true });
  // Whatever it hears, this model says "hello world".
  execFileSync("python3", [generator, join(models, "ggml-base.en.bin")]);
  removeMicrophone = useSinkAsMicrophone();
  app = await startApp({ home });
  // Recognition runs whisper.cpp for real; a busy machine gets time for it.
  await app.cmd("POST", "/timeouts", { script: 120000 });
  await openProbe(app);
});

after(async () => {
  await app?.close();
  removeMicrophone?.();
});

test("the catalogue lists the seven models and sees the one in the models folder", async () => {
  const models = await app.run(async () => window.__ombrixE2E.core.invoke("whisper_list_models"));
  assert.deepEqual(
    models.map((m) => [m.id, m.is_downloaded]),
    [
      ["base.en", true],
      ["base", false],
      ["small.en", false],
      ["small", false],
      ["medium.en", false],
      ["medium", false],
      ["large-v3", false],
    ],
  );
  assert.equal(models[6].size_bytes, 3000000000);
});

test("a recorded phrase is transcribed by the local recogniser, which loads base.en first", async () => {
  await app.run(async () => {
    const { audio, core } = window.__ombrixE2E;
    window.__events = [];
    for (const name of ["whisper-loading", "whisper-loaded"])
      await core.listen(name, (id) => window.__events.push(`${name} ${id}`));
    window.__before = await core.invoke("whisper_get_active_model");
    window.__recording = await audio.recordMicrophone({ deviceId: null, requirement: "preferred" });
  });
  // Spoken once the recorder runs; it records until the phrase has played.
  await speakIntoSink("Transcribe this phrase locally.").done;
  const out = await app.run(async () => {
    const { core, functions } = window.__ombrixE2E;
    const [events, before] = [window.__events, window.__before];
    const wav = await window.__recording.stop();
    const text = await functions.fetchLocalWhisper(wav);
    const after = await core.invoke("whisper_get_active_model");
    return { before, text, after, events };
  });
  assert.equal(out.before, null);
  assert.equal(out.text, "hello world");
  assert.equal(out.after, "base.en");
  assert.deepEqual(out.events, ["whisper-loading base.en", "whisper-loaded base.en"]);
});

test("a clip too short for the recogniser gives the empty text, and errors carry the core's words", async () => {
  const out = await app.run(async () => {
    const { core } = window.__ombrixE2E;
    const header = "UklGRiQAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQAAAAA="; // 16 kHz, 16-bit, no samples
    const empty = await core.invoke("whisper_transcribe", { audioBase64: header, sampleRate: 16000 });
    const refused = await core
      .invoke("whisper_transcribe", { audioBase64: `data:audio/wav;base64,${header}`, sampleRate: 16000 })
      .catch((e) => String(e));
    const loaded = await core.invoke("whisper_delete_model", { modelId: "base.en" }).catch((e) => String(e));
    return { empty, refused, loaded };
  });
  assert.equal(out.empty, "");
  assert.match(out.refused, /Failed to decode audio: Invalid symbol 58, offset 4\./);
  assert.match(out.loaded, /Cannot delete model 'base\.en' while it is loaded\. Unload it first\./);
});
