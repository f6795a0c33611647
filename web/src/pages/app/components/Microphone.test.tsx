import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Provider } from "@/config/providers";
import type { SpeechDetectorEvents } from "@/lib/audio";

const PROVIDER: Provider = {
  id: "loopback",
  curl: "curl http://127.0.0.1",
  responseContentPath: "text",
  streaming: false,
};

const context = {
  allSttProviders: [PROVIDER],
  selectedSttProvider: { provider: "loopback", variables: {} },
  selectedAudioDevices: { input: { id: "mic-7", name: "Mic" }, output: { id: "", name: "" } },
};
vi.mock("@/contexts", () => ({ useAppContext: () => context, showsVisibleWarning: () => false }));

const detector = {
  start: vi.fn(async () => undefined),
  pause: vi.fn(async () => undefined),
  destroy: vi.fn(async () => undefined),
};
let events: SpeechDetectorEvents | null = null;
const startSpeechDetector = vi.fn(async (_deviceId: string, e: SpeechDetectorEvents) => {
  events = e;
  return detector;
});
vi.mock("@/lib/audio", async (original) => ({
  ...(await original<typeof import("@/lib/audio")>()),
  startSpeechDetector: (deviceId: string, e: SpeechDetectorEvents) => startSpeechDetector(deviceId, e),
}));

const fetchSTT = vi.fn(async () => "what is the time");
vi.mock("@/lib/functions", () => ({ fetchSTT: (...args: unknown[]) => fetchSTT(...(args as [])) }));
vi.mock("@/lib/storage", () => ({ getConfiguredVariables: async () => ({ API_KEY: "sk-1" }) }));

const { Microphone } = await import("./Microphone");

function mount(overrides: Partial<Parameters<typeof Microphone>[0]> = {}) {
  const props = {
    micOpen: false,
    setMicOpen: vi.fn(),
    enableVAD: false,
    setEnableVAD: vi.fn(),
    submit: vi.fn(),
    setState: vi.fn(),
    ...overrides,
  };
  const view = render(<Microphone {...props} />);
  return { props, view };
}

/** Until an open popover listens for presses outside it (it starts to a turn after it opens). */
function outsidePressesHeard() {
  const listens = vi.spyOn(document, "addEventListener");
  return () => waitFor(() => expect(listens).toHaveBeenCalledWith("pointerdown", expect.any(Function)));
}

beforeEach(() => {
  context.selectedSttProvider = { provider: "loopback", variables: {} };
  events = null;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("Microphone", () => {
  it.each([
    ["without a provider", "", true],
    ["with a provider", "loopback", false],
  ])("opened %s, shows the missing-provider notice: %s", async (_, provider, notice) => {
    context.selectedSttProvider = { provider, variables: {} };
    mount({ micOpen: true });
    // The notice comes in a chunk of its own: wait for it where it is expected,
    // and else for that chunk, from which it would have come.
    if (notice) await screen.findByText("PROVIDER IS MISSING");
    else await act(async () => void (await import("./BarPopovers")));
    expect(screen.queryByText("PROVIDER IS MISSING") !== null).toBe(notice);
    expect(screen.queryByText("Speech Provider Configuration Required") !== null).toBe(notice);
  });

  it("the plain button turns voice input on", () => {
    const { props } = mount();
    fireEvent.click(screen.getByLabelText("Toggle voice input"));
    expect(props.setEnableVAD).toHaveBeenCalledWith(true);
    expect(props.setMicOpen).toHaveBeenCalledWith(true);
    expect(startSpeechDetector).not.toHaveBeenCalled();
  });

  it("a press on the control closes the notice it opened, and opens it again", async () => {
    context.selectedSttProvider = { provider: "", variables: {} };
    function Bar() {
      const [micOpen, setMicOpen] = useState(false);
      return (
        <Microphone
          micOpen={micOpen}
          setMicOpen={setMicOpen}
          enableVAD={false}
          setEnableVAD={vi.fn()}
          submit={vi.fn()}
          setState={vi.fn()}
        />
      );
    }
    render(<Bar />);
    const control = screen.getByLabelText("Toggle voice input");
    const press = () => {
      fireEvent.pointerDown(control);
      fireEvent.click(control);
    };
    const heard = outsidePressesHeard();
    press();
    await screen.findByText("PROVIDER IS MISSING");
    await heard();
    press();
    await waitFor(() => expect(screen.queryByText("PROVIDER IS MISSING")).toBeNull());
    press();
    await screen.findByText("PROVIDER IS MISSING");
  });
});

describe("AutoSpeechVAD", () => {
  it("listens on the chosen microphone and asks each utterance as a question", async () => {
    const { props } = mount({ enableVAD: true });
    expect(await screen.findByLabelText("Stop listening")).toBeTruthy();
    expect(startSpeechDetector).toHaveBeenCalledWith("mic-7", expect.anything());
    await act(async () => events!.onSpeechEnd(new Float32Array(1600)));
    await waitFor(() => expect(props.submit).toHaveBeenCalled());
    expect(fetchSTT).toHaveBeenCalledWith({
      provider: PROVIDER,
      selectedProvider: { provider: "loopback", variables: { API_KEY: "sk-1" } },
      audio: expect.any(Blob),
    });
    const [{ audio }] = fetchSTT.mock.calls[0] as unknown as [{ audio: Blob }];
    expect([audio.type, audio.size]).toEqual(["audio/wav", 44 + 3200]);
    expect(props.submit).toHaveBeenCalledWith("what is the time");
  });

  it.each([
    ["no provider selected", "", null, "No speech provider selected. Please select one in settings."],
    ["an unknown provider", "gone", null, "Speech provider configuration not found. Please check your settings."],
    ["a failed transcription", "loopback", new Error("HTTP 401: bad key"), "HTTP 401: bad key"],
    ["a failure without a message", "loopback", new Error(""), "Transcription failed"],
  ])("reports %s through the ask flow's error", async (_, provider, failure, message) => {
    context.selectedSttProvider = { provider, variables: {} };
    if (failure) fetchSTT.mockRejectedValueOnce(failure);
    const { props } = mount({ enableVAD: true });
    await screen.findByLabelText("Stop listening");
    await act(async () => events!.onSpeechEnd(new Float32Array(1600)));
    await waitFor(() => expect(props.setState).toHaveBeenCalledWith({ error: message }));
    expect(props.submit).not.toHaveBeenCalled();
  });

  it.each([
    ["NotAllowedError", "Microphone access was denied."],
    ["OverconstrainedError", "The selected microphone was not found."],
  ])("a detector that cannot open the microphone (%s) says so and stays off", async (name, message) => {
    startSpeechDetector.mockRejectedValueOnce(new DOMException("no", name));
    const { props } = mount({ enableVAD: true });
    await waitFor(() => expect(props.setState).toHaveBeenCalledWith({ error: message }));
    expect(screen.getByLabelText("Start listening")).toBeTruthy();
    // A click tries again.
    fireEvent.click(screen.getByLabelText("Start listening"));
    expect(await screen.findByLabelText("Stop listening")).toBeTruthy();
    expect(startSpeechDetector).toHaveBeenCalledTimes(2);
  });

  it("a click while listening turns voice input off; unmounting releases the detector", async () => {
    const { props, view } = mount({ enableVAD: true });
    fireEvent.click(await screen.findByLabelText("Stop listening"));
    expect(detector.pause).toHaveBeenCalledOnce();
    expect(props.setEnableVAD).toHaveBeenCalledWith(false);
    view.unmount();
    expect(detector.destroy).toHaveBeenCalledOnce();
  });
});
