// The system-audio assistant with a fake core: the core's events and commands
// are scripted, the conversation store runs for real over a scripted SQL
// bridge, and the two request engines are scripted stand-ins (each is tested
// on its own and end to end).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, waitFor } from "@testing-library/react";
import type { FakeCore } from "@/lib/core/fake";
import { installFakeSql } from "@/lib/database/testing/fake-sql";
import { DELETE_MESSAGES_BUT_SQL } from "@/lib/database/conversations";
import { listenerCount, type SqlValue, type Statement } from "@/lib/core";
import type { AIRequest, TranscriptionRequest } from "@/lib/functions";
import { chooseProviders, installAppCore, pastFirstStart } from "@/test-support/app-core";
import { renderHookWithApp } from "@/test-support/render-app";
import { saves } from "@/test-support/saves";
import { untilPasses } from "@/test-support/until";

const engine = vi.hoisted(() => ({
  transcriptions: [] as TranscriptionRequest[],
  requests: [] as AIRequest[],
  /** The first pieces of the answers whose stream has ended. */
  ended: [] as string[],
  stt: null as null | ((r: TranscriptionRequest) => Promise<string>),
  ai: null as null | ((r: AIRequest) => AsyncGenerator<string>),
}));

vi.mock("@/lib/functions", async (original) => ({
  ...(await original<typeof import("@/lib/functions")>()),
  fetchSTT: (r: TranscriptionRequest) => {
    engine.transcriptions.push(r);
    return engine.stt!(r);
  },
  fetchAIResponse: (r: AIRequest) => {
    engine.requests.push(r);
    return engine.ai!(r);
  },
}));
// The store runs for real; the test counts the saves under way to let each end before the core goes.
vi.mock("@/lib/database", async (original) => (await import("@/test-support/saves")).countingSaves(original));

const { useSystemAudio } = await import("./useSystemAudio");
type SystemAudio = ReturnType<typeof useSystemAudio>;

/** A speech clip as the core sends it (the bytes do not matter to the stand-in engine). */
const CLIP = btoa("RIFF....WAVE");

let fake: FakeCore;
let sql: ReturnType<typeof installFakeSql>;
/** Saves wait for this gate when it is set. */
let saveGate: Promise<void> | null;
const stored = new Set<string>();

beforeEach(() => {
  localStorage.clear();
  pastFirstStart();
  engine.transcriptions = [];
  engine.requests = [];
  engine.ended = [];
  engine.stt = async () => "What is the plan?";
  engine.ai = () => pieces("The ", "plan.");
  saveGate = null;
  stored.clear();
  fake = installAppCore("main", [
    "stop_system_audio_capture",
    "start_system_audio_capture",
    "manual_stop_continuous",
    "update_vad_config",
  ]);
  fake.handle("check_system_audio_access", () => true);
  chooseProviders(fake, {
    ai: { openai: { API_KEY: "sk-ai", MODEL: "gpt-test" } },
    stt: { "openai-whisper": { API_KEY: "sk-stt", MODEL: "whisper-1" } },
  });
  sql = installFakeSql(fake, {
    select: (query: string, values: SqlValue[]) =>
      query.startsWith("SELECT id FROM conversations") && stored.has(String(values[0])) ? [{ id: values[0] }] : [],
    batch: async (statements: Required<Statement>[]) => {
      await saveGate;
      for (const s of statements) if (s.query.startsWith("INSERT INTO conversations")) stored.add(String(s.values[0]));
      return statements.map(() => ({ rowsAffected: 1, lastInsertId: null }));
    },
  });
});
afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  // A save flushed by the unmount ends before the core goes.
  await waitFor(() => expect(saves.running).toBe(0));
  fake.uninstall();
});

/** An answer in pieces, each arriving after the one before it. */
async function* pieces(...parts: string[]) {
  for (const p of parts) {
    await Promise.resolve();
    yield p;
  }
}

/** An answer that waits for `gate` before its last piece. */
async function* gated(gate: Promise<void>, first: string, last: string) {
  try {
    yield first;
    await gate;
    yield last;
  } finally {
    engine.ended.push(first);
  }
}

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/**
 * The promise chains under way have run, and the page shows what they
 * changed. Used to check that something did NOT follow an event the test has
 * already awaited: what could follow runs in promise reactions, which all end
 * before the next task however busy the machine is.
 */
const chainsRun = () => act(() => new Promise<void>((r) => setImmediate(r)));

/** Waits for `check` to pass, a task at a time, while the clock stands still (waitFor runs on timers). */
const until = (check: () => void) => untilPasses(check, chainsRun, 10_000);

/** From here on the clock moves only when the test moves it. */
const stopClock = () => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });

/** Mounted, with the listeners of the core's events in place. */
async function mounted() {
  const { result, unmount } = await renderHookWithApp(useSystemAudio);
  await waitFor(() =>
    expect(["speech-detected", "capture-stopped", "continuous-recording-stopped"].map(listenerCount)).toEqual([
      1, 1, 1,
    ]),
  );
  return { audio: () => result.current, unmount };
}

async function clip(payload = CLIP) {
  await act(async () => fake.emit("speech-detected", payload));
}

/** Waits until `answer` is shown and nothing runs any more. */
async function answered(audio: () => SystemAudio, answer = "The plan.") {
  await waitFor(() =>
    expect([audio().lastAIResponse, audio().isProcessing, audio().isAIProcessing]).toEqual([answer, false, false]),
  );
}

const commands = (name: string) => fake.calls.filter((c) => c.cmd === name);
/** The message rows of each save, in the order they were inserted. */
const savedMessages = () =>
  sql
    .batches()
    .map((batch) =>
      batch
        .filter((s) => s.query.startsWith("INSERT INTO messages"))
        .map((s) => [s.values[2], s.values[3], s.values[4]]),
    );

describe("capturing and answering", () => {
  it("ignores a clip while off; once on it starts detection on the chosen device and answers each clip", async () => {
    localStorage.setItem(
      "selected_audio_devices",
      JSON.stringify({ input: { id: "", name: "" }, output: { id: "default", name: "" } }),
    );
    const { audio } = await mounted();
    await clip();
    expect(audio().isProcessing).toBe(false);
    expect(engine.transcriptions).toEqual([]);

    await act(() => audio().startCapture());
    const [stop, start] = fake.calls.filter((c) => /_system_audio_capture$/.test(c.cmd));
    expect([stop.cmd, start.cmd]).toEqual(["stop_system_audio_capture", "start_system_audio_capture"]);
    expect(start.args).toEqual({
      vadConfig: expect.objectContaining({ enabled: true, hop_size: 1024 }),
      deviceId: null,
    });
    expect(audio().conversation.id).toMatch(/^sysaudio_conv_\d+_[a-z0-9]+$/);
    expect(audio().isPopoverOpen).toBe(true);

    await clip();
    await answered(audio);
    // Only the clip that came while on was transcribed.
    expect(engine.transcriptions).toHaveLength(1);
    expect(engine.transcriptions[0].audio?.type).toBe("audio/wav");
    expect(engine.requests[0]).toMatchObject({ userMessage: "What is the plan?", history: [], imagesBase64: [] });
    expect(audio().lastTranscription).toBe("What is the plan?");
    expect(audio().lastAIResponse).toBe("The plan.");
    expect([audio().isProcessing, audio().isAIProcessing]).toEqual([false, false]);
    expect(audio().conversation.title).toBe("What is the plan?");
  });

  it("a transcription slower than 30 s shows the timeout and its late result asks nothing", async () => {
    const late = deferred<string>();
    engine.stt = () => late.promise;
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      await act(async () => fake.emit("speech-detected", CLIP));
      await act(() => vi.advanceTimersByTimeAsync(30_000));
    } finally {
      vi.useRealTimers();
    }
    expect(audio().error).toBe("Speech transcription timed out (30s)");
    expect(audio().isProcessing).toBe(false);
    late.resolve("Too late");
    await act(() => late.promise);
    expect(engine.requests).toEqual([]);
    expect(audio().lastTranscription).toBe("");
  });

  it.each([
    ["Stop", async (a: SystemAudio) => void (await a.stopCapture())],
    ["Stop and a new start", async (a: SystemAudio) => void (await a.stopCapture(), await a.startCapture())],
  ])("a transcription that returns after %s does not reach the AI", async (_name, interrupt) => {
    const late = deferred<string>();
    engine.stt = () => late.promise;
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    await clip();
    await waitFor(() => expect(engine.transcriptions).toHaveLength(1));
    await act(() => interrupt(audio()));
    late.resolve("From the earlier run");
    await act(() => late.promise);
    await chainsRun();
    expect(engine.requests).toEqual([]);
    expect(audio().lastTranscription).toBe("");
    expect(audio().conversation.messages).toEqual([]);
  });

  it("a capture that ends by itself shows why, its last clip is still answered, and a start works again", async () => {
    const last = deferred<string>();
    engine.stt = () => last.promise;
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    // Its own stop before each start sends a null payload: that ends nothing.
    await act(async () => fake.emit("capture-stopped", null));
    expect(audio().capturing).toBe(true);

    const reason = "Lost the connection to the sound server (PulseAudio): Connection terminated";
    await act(async () => fake.emit("speech-detected", CLIP));
    await act(async () => fake.emit("capture-stopped", { reason }));
    expect([audio().capturing, audio().error, audio().isPopoverOpen]).toEqual([false, reason, true]);
    last.resolve("And the budget?");
    await answered(audio);
    expect(engine.requests.map((r) => r.userMessage)).toEqual(["And the budget?"]);
    expect([audio().error, audio().isProcessing, audio().isAIProcessing]).toEqual([reason, false, false]);

    engine.stt = async () => "What is the plan?";
    const starts = commands("start_system_audio_capture").length;
    await act(() => audio().startCapture());
    expect(commands("start_system_audio_capture").length).toBe(starts + 1);
    expect([audio().capturing, audio().error]).toEqual([true, ""]);
    await clip();
    await waitFor(() => expect(audio().lastTranscription).toBe("What is the plan?"));
  });

  it("the end of listen mode's capture is listen mode's to show", async () => {
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    await act(async () => fake.emit("capture-started", 48000));
    // Listen mode took the core's capture over in the panel's Live tab.
    await act(async () => fake.emit("listen-capture-started", 48000));
    await act(async () => fake.emit("listen-capture-stopped", null));
    await act(async () => fake.emit("capture-stopped", { reason: "The output device was disconnected" }));
    expect([audio().capturing, audio().error]).toEqual([true, ""]);
    // Detection started again: its own end shows here.
    await act(async () => fake.emit("capture-started", 48000));
    await act(async () => fake.emit("capture-stopped", { reason: "The output device was disconnected" }));
    expect([audio().capturing, audio().error]).toEqual([false, "The output device was disconnected"]);
  });

  it("a start the core refuses (no sound server) leaves the assistant off with the reason, and a later start works", async () => {
    const refused = "Cannot capture system audio: Cannot reach the sound server (PulseAudio): Connection refused";
    fake.handle("start_system_audio_capture", () => {
      throw refused;
    });
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    expect([audio().capturing, audio().error, audio().isPopoverOpen]).toEqual([false, refused, true]);
    await clip();
    expect(audio().isProcessing).toBe(false);
    expect(engine.transcriptions).toEqual([]);

    fake.handle("start_system_audio_capture", () => null);
    await act(() => audio().startCapture());
    expect([audio().capturing, audio().error]).toEqual([true, ""]);
    // Only the clip that came while on is transcribed.
    await clip();
    await answered(audio);
    expect(engine.transcriptions).toHaveLength(1);
  });

  it("a manual recording whose device goes away ends the run with the reason", async () => {
    const { audio } = await mounted();
    act(() => audio().updateVadConfiguration({ ...audio().vadConfig, enabled: false }));
    await act(() => audio().startCapture());
    await act(() => audio().startContinuousRecording());
    await act(async () => fake.emit("continuous-recording-start", 180));
    await act(async () => fake.emit("continuous-recording-stopped", null));
    await act(async () => fake.emit("capture-stopped", { reason: "The output device was disconnected" }));
    expect(audio()).toMatchObject({
      capturing: false,
      isContinuousMode: false,
      isRecordingInContinuousMode: false,
      error: "The output device was disconnected",
    });
  });

  it("a Stop pressed while the start is under way leaves nothing capturing", async () => {
    const freed = deferred();
    let stops = 0;
    fake.handle("stop_system_audio_capture", () => (++stops === 1 ? freed.promise.then(() => null) : null));
    const { audio } = await mounted();
    let starting!: Promise<void>;
    act(() => void (starting = audio().startCapture()));
    // The start is freeing the capture slot.
    await waitFor(() => expect(commands("stop_system_audio_capture")).toHaveLength(1));
    await act(() => audio().stopCapture());
    freed.resolve();
    await act(() => starting);
    expect(commands("start_system_audio_capture")).toEqual([]);
    expect(audio().capturing).toBe(false);
  });

  it("an older clip's completion leaves the newer clip's busy flags set", async () => {
    const secondTranscript = deferred<string>();
    const firstAnswer = deferred();
    const secondAnswer = deferred();
    engine.stt = () => (engine.transcriptions.length === 1 ? Promise.resolve("first") : secondTranscript.promise);
    engine.ai = (r) =>
      r.userMessage === "first"
        ? gated(firstAnswer.promise, "one ", "done")
        : gated(secondAnswer.promise, "two ", "done");
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    await clip();
    await waitFor(() => expect(audio().lastAIResponse).toBe("one "));
    await clip();
    await waitFor(() => expect(engine.transcriptions).toHaveLength(2));
    secondTranscript.resolve("second");
    await waitFor(() => expect(audio().lastAIResponse).toBe("two "));
    // The second answer cancelled the first, which now ends.
    expect(engine.requests[0].signal?.aborted).toBe(true);
    firstAnswer.resolve();
    await waitFor(() => expect(engine.ended).toEqual(["one "]));
    await chainsRun();
    expect([audio().isProcessing, audio().isAIProcessing]).toEqual([true, true]);
    expect(audio().lastAIResponse).toBe("two ");
    secondAnswer.resolve();
    await answered(audio, "two done");
    expect([audio().isProcessing, audio().isAIProcessing]).toEqual([false, false]);
    expect(audio().lastAIResponse).toBe("two done");
  });
});

describe("provider values", () => {
  it("a clip is transcribed with the speech provider's stored values and answered with the AI provider's", async () => {
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    await clip();
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.transcriptions[0].selectedProvider).toEqual({
      provider: "openai-whisper",
      variables: { API_KEY: "sk-stt", MODEL: "whisper-1" },
    });
    expect(engine.requests[0].selectedProvider).toEqual({
      provider: "openai",
      variables: { API_KEY: "sk-ai", MODEL: "gpt-test" },
    });
  });
});

/** An answer that gives one piece and then ends only when it is cancelled, as the real engine does. */
async function* untilCancelled(r: AIRequest, first: string) {
  yield first;
  await new Promise<void>((resolve) => r.signal?.addEventListener("abort", () => resolve()));
}

describe("busy states end", () => {
  it("the panel stays open through New for the rest of the run", async () => {
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    await clip();
    await waitFor(() => expect(audio().lastAIResponse).toBe("The plan."));
    act(() => audio().startNewConversation());
    await waitFor(() => expect(audio().isPopoverOpen).toBe(true));
    expect([audio().lastAIResponse, audio().conversation.messages]).toEqual(["", []]);
    await clip();
    await waitFor(() => expect(audio().lastAIResponse).toBe("The plan."));
    expect(audio().isPopoverOpen).toBe(true);
    // Off, New closes it.
    await act(() => audio().stopCapture());
    act(() => audio().startNewConversation());
    await waitFor(() => expect(audio().isPopoverOpen).toBe(false));
  });

  it.each([
    ["no speech provider is selected", null, "No speech provider selected."],
    ["the selected speech provider was deleted", "deleted-stt", "Speech provider config not found."],
  ])("Stop & Send in manual mode ends when %s", async (_case, selected, error) => {
    localStorage.setItem("vad_config", JSON.stringify({ enabled: false }));
    if (selected === null) localStorage.removeItem("curl_selected_stt_provider");
    else localStorage.setItem("curl_selected_stt_provider", JSON.stringify({ provider: selected, variables: {} }));
    // The core delivers the recording, then says it stopped.
    fake.handle("manual_stop_continuous", () => {
      setTimeout(() => {
        fake.emit("speech-detected", CLIP);
        fake.emit("continuous-recording-stopped", null);
      });
      return null;
    });
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    expect(audio().isContinuousMode).toBe(true);
    await act(() => audio().startContinuousRecording());
    await act(async () => fake.emit("continuous-recording-start", 180));
    await waitFor(() => expect(audio().isRecordingInContinuousMode).toBe(true));

    await act(() => audio().manualStopAndSend());
    await waitFor(() => expect(audio().isRecordingInContinuousMode).toBe(false));
    await waitFor(() => expect(audio().isProcessing).toBe(false));
    expect(audio().error).toBe(error);
    expect(audio().isPopoverOpen).toBe(true);
    expect(engine.transcriptions).toEqual([]);
  });

  it("a refused stop leaves the assistant on with the answer it cancelled no longer shown as running", async () => {
    engine.ai = (r) => untilCancelled(r, "Partly ");
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    await clip();
    await waitFor(() => expect(audio().lastAIResponse).toBe("Partly "));
    expect(audio().isAIProcessing).toBe(true);

    fake.handle("stop_system_audio_capture", () => Promise.reject("The capture did not answer"));
    await act(() => audio().stopCapture());
    expect(engine.requests[0].signal?.aborted).toBe(true);
    await waitFor(() => expect([audio().isProcessing, audio().isAIProcessing]).toEqual([false, false]));
    expect(audio().error).toBe("Failed to stop capture: The capture did not answer");
    expect(audio().capturing).toBe(true);
  });
});

describe("quick actions", () => {
  it("ask with the history, the transcription again and the action; the list is kept in storage", async () => {
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    await clip();
    await waitFor(() => expect(audio().conversation.messages).toHaveLength(2));
    engine.ai = () => pieces("Say yes.");
    await act(() => audio().handleQuickActionClick("What should I say?"));
    await waitFor(() => expect(audio().conversation.messages).toHaveLength(5));
    const request = engine.requests[1];
    expect(request.history).toEqual([
      { role: "user", content: "What is the plan?" },
      { role: "assistant", content: "The plan." },
      { role: "user", content: "What is the plan?" },
    ]);
    expect(request.userMessage).toBe("What should I say?");
    expect(audio().conversation.messages.map((m) => m.content)).toEqual([
      "What should I say?",
      "Say yes.",
      "What is the plan?",
      "What is the plan?",
      "The plan.",
    ]);

    act(() => audio().addQuickAction(""));
    act(() => audio().addQuickAction("Recap"));
    expect(localStorage.getItem("system_audio_quick_actions")).toBeNull();
    act(() => audio().addQuickAction("Summarise"));
    act(() => audio().removeQuickAction("Fact-check"));
    expect(JSON.parse(localStorage.getItem("system_audio_quick_actions")!)).toEqual([
      "What should I say?",
      "Follow-up questions",
      "Recap",
      "Summarise",
    ]);
  });
});

describe("saving the conversation", () => {
  it("two exchanges less than 500 ms apart are saved once, with every message in time order", async () => {
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    stopClock();
    engine.stt = async () => "first question";
    await clip();
    await until(() => expect(audio().conversation.messages).toHaveLength(2));
    act(() => vi.advanceTimersByTime(100));
    engine.stt = async () => "second question";
    await clip();
    await until(() => expect(audio().conversation.messages).toHaveLength(4));
    expect(sql.batches()).toEqual([]);
    // Due 500 ms after the last change; nothing else comes due in the next 600 ms.
    await act(() => vi.advanceTimersByTimeAsync(500));
    await until(() => expect(sql.batches()).toHaveLength(1));
    await act(() => vi.advanceTimersByTimeAsync(600));
    await until(() => expect(saves.running).toBe(0));
    expect(sql.batches()).toHaveLength(1);
    const [rows] = savedMessages();
    expect(rows.map((r) => r[1])).toEqual(["first question", "The plan.", "second question", "The plan."]);
    const times = rows.map((r) => Number(r[2]));
    expect([...times].sort((a, b) => a - b)).toEqual(times);
    // The conversation row's time is the newest message's.
    const conversationRow = sql.batches()[0][0];
    expect(conversationRow.values[3]).toBe(times.at(-1)! - 1);
  });

  it("a change whose save came due while a save was running is saved right after it", async () => {
    const gate = deferred();
    const { audio } = await mounted();
    await act(() => audio().startCapture());
    stopClock();
    saveGate = gate.promise;
    await clip();
    await until(() => expect(audio().conversation.messages).toHaveLength(2));
    await act(() => vi.advanceTimersByTimeAsync(500));
    await until(() => expect(sql.batches()).toHaveLength(1));
    await clip();
    await until(() => expect(audio().conversation.messages).toHaveLength(4));
    // The second save comes due while the first waits at the gate.
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(sql.batches()).toHaveLength(1);
    vi.useRealTimers();
    gate.resolve();
    // The second save keeps the rows the first one wrote and adds the exchange that came after them.
    await waitFor(() => expect(savedMessages().map((rows) => rows.length)).toEqual([2, 2]));
    const [first, second] = sql.batches();
    const kept = second.find((s) => s.query === DELETE_MESSAGES_BUT_SQL);
    expect(JSON.parse(String(kept?.values[1]))).toEqual(
      first.filter((s) => s.query.startsWith("INSERT INTO messages")).map((s) => s.values[0]),
    );
    expect(second.filter((s) => s.query.startsWith("INSERT INTO messages")).map((s) => s.values[3])).toEqual([
      "What is the plan?",
      "The plan.",
    ]);
  });

  it("a waiting save is written when the assistant goes away, and the capture is stopped", async () => {
    const { audio, unmount } = await mounted();
    await act(() => audio().startCapture());
    await clip();
    await waitFor(() => expect(audio().conversation.messages).toHaveLength(2));
    const stops = commands("stop_system_audio_capture").length;
    unmount();
    await waitFor(() =>
      expect(savedMessages()).toEqual([
        [
          ["user", "What is the plan?", expect.any(Number)],
          ["assistant", "The plan.", expect.any(Number)],
        ],
      ]),
    );
    expect(commands("stop_system_audio_capture")).toHaveLength(stops + 1);
  });
});
