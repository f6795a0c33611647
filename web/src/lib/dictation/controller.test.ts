import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Provider } from "@/config/providers";
import type { AudioRecording } from "@/lib/audio";
import { DEFAULT_VOICE_TO_TEXT_CONFIG, type VoiceToTextConfig } from "@/lib/storage";
import {
  createDictation,
  ERROR_DURATION_MS,
  MAX_RECORDING_DURATION_MS,
  SUCCESS_DURATION_MS,
  type DictationServices,
  type DictationView,
} from "./controller";
import { untilPasses } from "@/test-support/until";

const PROVIDER: Provider = { id: "stt", curl: "curl http://x", responseContentPath: "text", streaming: false };

interface FakeRecording extends AudioRecording {
  stop: ReturnType<typeof vi.fn<() => Promise<Blob>>>;
  cancel: ReturnType<typeof vi.fn<() => void>>;
}

function fakeRecording(bytes = 3200): FakeRecording {
  return {
    stream: {} as MediaStream,
    mimeType: "audio/wav",
    stop: vi.fn(async () => new Blob([new Uint8Array(bytes)], { type: "audio/wav" })),
    cancel: vi.fn(),
  };
}

/** A microphone that opens when the test says so. */
function slowMicrophone() {
  let open: (r: AudioRecording) => void = () => undefined;
  let refuse: (e: unknown) => void = () => undefined;
  const opening = new Promise<AudioRecording>((resolve, reject) => {
    open = resolve;
    refuse = reject;
  });
  return { opening, open, refuse };
}

function setup(overrides: Partial<DictationServices> = {}, config: Partial<VoiceToTextConfig> = {}) {
  const views: DictationView[] = [];
  const recording = fakeRecording();
  const services = {
    hasProvider: vi.fn(() => true),
    readProvider: vi.fn(async () => ({
      provider: PROVIDER,
      selection: { provider: "stt", variables: { API_KEY: "k" } },
    })),
    readMicrophoneId: vi.fn(() => "mic-1"),
    readConfig: vi.fn(() => ({ ...DEFAULT_VOICE_TO_TEXT_CONFIG, enabled: true, ...config })),
    isEnabled: vi.fn(() => true),
    record: vi.fn(async () => recording as AudioRecording),
    transcribe: vi.fn(async () => "hello world"),
    writeClipboard: vi.fn(async () => undefined),
    simulatePaste: vi.fn(async () => undefined),
    now: () => Date.now(),
    ...overrides,
  };
  const dictation = createDictation(services, (v) => views.push(v));
  const icon = () => dictation.view().iconState;
  return { dictation, services, recording, views, icon };
}

/**
 * Lets the dictation's pending promise work (a microphone opening, a stop
 * being transcribed) run until `check` passes. That work needs no timer, so
 * the clock stays where it is; a check that never passes fails.
 */
const until = (check: () => void) => untilPasses(check, () => Promise.resolve(), 1000);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
});

/** Hold to talk, pressed and released while the microphone is still opening. */
function releasedWhileOpening() {
  const mic = slowMicrophone();
  const parts = setup({ record: vi.fn(() => mic.opening) }, { recordingMode: "hold-to-talk" });
  parts.dictation.press();
  expect(parts.services.record).toHaveBeenCalledOnce();
  parts.dictation.release();
  return { mic, ...parts };
}

describe("hold to talk", () => {
  it.each([
    ["clipboard", false],
    ["auto-paste", true],
  ] as const)("records while held and delivers the text (%s)", async (pasteMode, pastes) => {
    const { dictation, services, recording, icon } = setup({}, { recordingMode: "hold-to-talk", pasteMode });
    dictation.press();
    await until(() => expect(dictation.phase()).toBe("recording"));
    expect(icon()).toBe("recording");
    expect(services.record).toHaveBeenCalledWith({ deviceId: "mic-1", requirement: "preferred" });

    await vi.advanceTimersByTimeAsync(1500);
    dictation.release();
    await until(() => expect(icon()).toBe("success"));
    expect(recording.stop).toHaveBeenCalledOnce();
    expect(services.transcribe).toHaveBeenCalledWith({
      provider: PROVIDER,
      selectedProvider: { provider: "stt", variables: { API_KEY: "k" } },
      audio: expect.any(Blob),
    });
    expect(services.writeClipboard).toHaveBeenCalledWith("hello world");
    expect(services.simulatePaste).toHaveBeenCalledTimes(pastes ? 1 : 0);
    expect(dictation.view().lastTranscription).toBe("hello world");
    expect(icon()).toBe("success");
    expect(dictation.phase()).toBe("idle");

    await vi.advanceTimersByTimeAsync(SUCCESS_DURATION_MS);
    expect(icon()).toBe("idle");
  });

  it("the microphone opens without waiting for the credential store, whose values the stop reads", async () => {
    const { dictation, services, icon } = setup({ readProvider: vi.fn(() => new Promise<never>(() => undefined)) });
    dictation.press();
    await until(() => expect(icon()).toBe("recording"));
    expect(services.record).toHaveBeenCalledOnce();
    expect(services.readProvider).not.toHaveBeenCalled();
  });

  it("a tap shorter than 200 ms makes no request and shows no error", async () => {
    const { dictation, services, recording, views } = setup({}, { recordingMode: "hold-to-talk" });
    dictation.press();
    await until(() => expect(dictation.phase()).toBe("recording"));
    await vi.advanceTimersByTimeAsync(120);
    dictation.release();
    expect(recording.cancel).toHaveBeenCalledOnce();
    expect(services.transcribe).not.toHaveBeenCalled();
    expect(dictation.phase()).toBe("idle");
    expect(views.map((v) => v.iconState)).toEqual(["recording", "idle"]);
  });

  it("a release while the microphone is still opening stops the recording once it is open", async () => {
    const { mic, dictation, services, recording } = releasedWhileOpening();
    await vi.advanceTimersByTimeAsync(800);
    expect(dictation.phase()).toBe("idle"); // still opening
    mic.open(recording);
    await until(() => expect(recording.cancel).toHaveBeenCalledOnce());
    expect(dictation.phase()).toBe("idle");
    await vi.advanceTimersByTimeAsync(MAX_RECORDING_DURATION_MS);
    expect(recording.stop).not.toHaveBeenCalled();
    expect(services.transcribe).not.toHaveBeenCalled();
    // A second press does not find a recording left running.
    dictation.press();
    expect(services.record).toHaveBeenCalledTimes(2);
  });

  it("holding again before the microphone opens keeps the recording", async () => {
    const { mic, dictation, services, recording } = releasedWhileOpening();
    dictation.press();
    mic.open(recording);
    await until(() => expect(dictation.phase()).toBe("recording"));
    expect(services.record).toHaveBeenCalledOnce();
    expect(recording.cancel).not.toHaveBeenCalled();
  });
});

describe("toggle mode", () => {
  it("starts on one press and stops on the next; presses while transcribing are ignored", async () => {
    let answer: (text: string) => void = () => undefined;
    const { dictation, services, recording, icon } = setup({
      transcribe: vi.fn(() => new Promise<string>((r) => (answer = r))),
    });
    dictation.press();
    dictation.release(); // releases do nothing in toggle mode
    await until(() => expect(dictation.phase()).toBe("recording"));
    await vi.advanceTimersByTimeAsync(1000);
    dictation.press();
    expect(dictation.phase()).toBe("transcribing");
    expect(icon()).toBe("transcribing");
    // The transcription waits for the test's answer: the presses meet it under way.
    await until(() => expect(services.transcribe).toHaveBeenCalledOnce());
    dictation.press();
    dictation.press();
    expect(services.record).toHaveBeenCalledOnce();
    expect(recording.stop).toHaveBeenCalledOnce();
    answer("done");
    await until(() => expect(icon()).toBe("success"));
  });

  it("stops by itself after three minutes", async () => {
    const { dictation, services, recording } = setup();
    dictation.press();
    await until(() => expect(dictation.phase()).toBe("recording"));
    await vi.advanceTimersByTimeAsync(MAX_RECORDING_DURATION_MS - 1);
    expect(recording.stop).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(recording.stop).toHaveBeenCalledOnce();
    expect(services.writeClipboard).toHaveBeenCalledWith("hello world");
  });

  it("the button starts and stops whatever the mode", async () => {
    const { dictation, recording } = setup({}, { recordingMode: "hold-to-talk" });
    dictation.toggleRecording();
    await until(() => expect(dictation.phase()).toBe("recording"));
    await vi.advanceTimersByTimeAsync(500);
    dictation.toggleRecording();
    expect(recording.stop).toHaveBeenCalledOnce();
  });
});

describe("failures end idle with the error icon for 3 s", () => {
  const denied = new DOMException("Permission denied", "NotAllowedError");
  it.each([
    ["no provider", { hasProvider: vi.fn(() => false) }, null],
    ["microphone denied", { record: vi.fn(async () => Promise.reject(denied)) }, "Microphone access was denied."],
    [
      "no microphone",
      { record: vi.fn(async () => Promise.reject(new DOMException("Invalid constraint", "OverconstrainedError"))) },
      "No microphone was found.",
    ],
  ] as const)("when starting: %s", async (_, overrides, message) => {
    const { dictation, services, icon } = setup(overrides as Partial<DictationServices>);
    dictation.press();
    await until(() => expect(icon()).toBe("error"));
    expect(dictation.phase()).toBe("idle");
    expect(dictation.view().errorMessage).toBe(message);
    expect(services.transcribe).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(ERROR_DURATION_MS);
    expect(icon()).toBe("idle");
    expect(dictation.view().errorMessage).toBeNull();
    // Nothing is left half-started: the next press tries again.
    dictation.press();
    expect(services.hasProvider).toHaveBeenCalledTimes(2);
    await until(() => expect(icon()).toBe("error"));
  });

  it.each([
    ["a recording under 100 bytes", { record: vi.fn(async () => fakeRecording(60) as AudioRecording) }],
    ["a blank transcript", { transcribe: vi.fn(async () => "  \n") }],
    ["a failed transcription", { transcribe: vi.fn(async () => Promise.reject(new Error("HTTP 500: boom"))) }],
    ["a failed clipboard write", { writeClipboard: vi.fn(async () => Promise.reject(new Error("no clipboard"))) }],
  ] as const)("when stopping: %s", async (_, overrides) => {
    const { dictation, services, icon } = setup(overrides as Partial<DictationServices>, { pasteMode: "auto-paste" });
    dictation.press();
    await until(() => expect(dictation.phase()).toBe("recording"));
    await vi.advanceTimersByTimeAsync(1000);
    dictation.press();
    await until(() => expect(icon()).toBe("error"));
    expect(dictation.phase()).toBe("idle");
    expect(services.simulatePaste).not.toHaveBeenCalled();
    expect(dictation.view().lastTranscription).toBe("");
    await vi.advanceTimersByTimeAsync(ERROR_DURATION_MS);
    expect(icon()).toBe("idle");
  });

  it("a failed paste still counts as delivered", async () => {
    const { dictation, icon } = setup(
      { simulatePaste: vi.fn(async () => Promise.reject(new Error("XTest: no display"))) },
      { pasteMode: "auto-paste" },
    );
    dictation.press();
    await until(() => expect(dictation.phase()).toBe("recording"));
    await vi.advanceTimersByTimeAsync(1000);
    dictation.press();
    await until(() => expect(icon()).toBe("success"));
  });
});

describe("switched off or gone", () => {
  it("the shortcut does nothing while voice-to-text is disabled", async () => {
    const { dictation, services } = setup({ isEnabled: vi.fn(() => false) });
    // A press that is acted on asks for the provider at once, before any wait.
    dictation.press();
    dictation.release();
    expect(services.hasProvider).not.toHaveBeenCalled();
    expect(services.record).not.toHaveBeenCalled();
  });

  it("disposing releases a running recording and its timers", async () => {
    const { dictation, recording, views } = setup();
    dictation.press();
    await until(() => expect(dictation.phase()).toBe("recording"));
    dictation.dispose();
    const seen = views.length;
    await vi.advanceTimersByTimeAsync(MAX_RECORDING_DURATION_MS);
    expect(recording.cancel).toHaveBeenCalledOnce();
    expect(recording.stop).not.toHaveBeenCalled();
    expect(views.length).toBe(seen);
  });

  it("a microphone that opens after disposal is released at once", async () => {
    const mic = slowMicrophone();
    const { dictation, services, recording } = setup({ record: vi.fn(() => mic.opening) });
    dictation.press();
    expect(services.record).toHaveBeenCalledOnce();
    dictation.dispose();
    mic.open(recording);
    await until(() => expect(recording.cancel).toHaveBeenCalledOnce());
  });
});
