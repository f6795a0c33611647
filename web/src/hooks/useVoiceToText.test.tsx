import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { Provider } from "@/config/providers";
import { STORAGE_KEYS } from "@/config/constants";
import { listenerCount } from "@/lib/core";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore } from "@/test-support/app-core";

const PROVIDER: Provider = {
  id: "loopback",
  curl: "curl http://127.0.0.1",
  responseContentPath: "text",
  streaming: false,
};
vi.mock("@/contexts", () => ({ useAppContext: () => ({ allSttProviders: [PROVIDER] }) }));

const recording = {
  stream: {} as MediaStream,
  mimeType: "audio/wav",
  stop: vi.fn(async () => new Blob([new Uint8Array(3200)], { type: "audio/wav" })),
  cancel: vi.fn(),
};
const recordMicrophone = vi.fn(async () => recording);
const prepareRecording = vi.fn(async () => undefined);
vi.mock("@/lib/audio", async (original) => ({
  ...(await original<typeof import("@/lib/audio")>()),
  recordMicrophone: () => recordMicrophone(),
  prepareRecording: () => prepareRecording(),
}));

const { useVoiceToText } = await import("./useVoiceToText");

let fake: FakeCore;
/** Until the page listens for the voice-to-text shortcut. */
const listening = () => waitFor(() => expect(listenerCount("voice-to-text-pressed")).toBeGreaterThan(0));
const storeConfig = (config: object) => {
  const text = JSON.stringify(config);
  localStorage.setItem(STORAGE_KEYS.VOICE_TO_TEXT_CONFIG, text);
  return text;
};

beforeEach(() => {
  localStorage.clear();
  fake = installAppCore("main", ["plugin:credentials|get"]);
  localStorage.setItem(STORAGE_KEYS.SELECTED_STT_PROVIDER, JSON.stringify({ provider: "loopback", variables: {} }));
});
afterEach(() => {
  cleanup();
  fake.uninstall();
  vi.clearAllMocks();
});

describe("useVoiceToText", () => {
  it("makes the recorder ready once voice-to-text is on, before the first press", async () => {
    vi.useFakeTimers();
    try {
      storeConfig({ enabled: false });
      renderHook(() => useVoiceToText());
      // Long past the next frame (or the wait of a page that draws none).
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(prepareRecording).not.toHaveBeenCalled();

      const newValue = storeConfig({ enabled: true });
      act(() =>
        window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.VOICE_TO_TEXT_CONFIG, newValue })),
      );
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(prepareRecording).toHaveBeenCalledOnce();
      expect(recordMicrophone).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("follows voice-to-text being switched off in another window; the shortcut then does nothing", async () => {
    storeConfig({ enabled: true, recordingMode: "hold-to-talk" });
    const { result } = renderHook(() => useVoiceToText(), { wrapper: StrictMode });
    await listening();
    expect(result.current.enabled).toBe(true);

    const newValue = storeConfig({ enabled: false, recordingMode: "hold-to-talk" });
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.VOICE_TO_TEXT_CONFIG, newValue })));
    expect(result.current.enabled).toBe(false);

    // A press that is acted on opens the microphone at once, before any wait.
    act(() => fake.emit("voice-to-text-pressed", {}));
    expect(recordMicrophone).not.toHaveBeenCalled();
  });

  it("records from the shortcut's press to its release in hold-to-talk mode", async () => {
    storeConfig({ enabled: true, recordingMode: "hold-to-talk" });
    const { result } = renderHook(() => useVoiceToText(), { wrapper: StrictMode });
    await listening();
    act(() => fake.emit("voice-to-text-pressed", {}));
    await waitFor(() => expect(result.current.iconState).toBe("recording"));
    expect(recordMicrophone).toHaveBeenCalledOnce();
    act(() => fake.emit("voice-to-text-released", {}));
    // Released at once: too short to send, and not an error.
    await waitFor(() => expect(recording.cancel).toHaveBeenCalledOnce());
    expect(result.current.iconState).toBe("idle");
  });
});
