// Listen mode in its panel with a fake core. The speech-to-text and AI engines
// and the conversation store are scripted stand-ins (each is tested on its own
// and end to end): a chunk's transcript is the text its bytes spell.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { FakeCore } from "@/lib/core/fake";
import type { Conversation } from "@/lib/database";
import type { AIRequest, TranscriptionRequest } from "@/lib/functions";
import { chooseProviders, installAppCore, pastFirstStart } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";

const engine = vi.hoisted(() => ({
  requests: [] as AIRequest[],
  answer: null as null | ((r: AIRequest) => AsyncGenerator<string>),
  summary: null as null | ((r: AIRequest) => AsyncGenerator<string>),
  transcribed: 0,
}));
const saved = vi.hoisted(() => [] as Conversation[]);

vi.mock("@/lib/functions", async (original) => ({
  ...(await original<typeof import("@/lib/functions")>()),
  fetchAIResponse: (r: AIRequest) => {
    engine.requests.push(r);
    return r.userMessage.includes("Full transcript so far:") ? engine.summary!(r) : engine.answer!(r);
  },
  fetchSTT: ({ audio }: TranscriptionRequest) =>
    new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => {
        engine.transcribed++;
        resolve(String(reader.result));
      };
      reader.readAsText(audio!);
    }),
}));
vi.mock("@/lib/database", async (original) => ({
  ...(await original<typeof import("@/lib/database")>()),
  saveConversation: async (c: Conversation) => {
    saved.push(structuredClone(c));
    return c;
  },
}));

// The settings' slider measures itself; jsdom has no layout.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

const { ListenPanel } = await import("@/pages/app/components/listen");
const { isListenModeCapturing, setListenModeCapturing } = await import("@/lib/listen-mode");

/** A scripted stream: each piece comes in a task of its own, as from a network read (no test waits on it). */
async function* pieces(...parts: string[]) {
  for (const p of parts) {
    await new Promise((r) => setTimeout(r, 1));
    yield p;
  }
}

/** A stream that gives `parts` and then waits until it is cancelled. */
const endless = (...parts: string[]) =>
  async function* (r: AIRequest) {
    yield* parts;
    await new Promise<void>((resolve) => r.signal?.addEventListener("abort", () => resolve()));
  };

let fake: FakeCore;
beforeEach(() => {
  localStorage.clear();
  pastFirstStart();
  engine.requests = [];
  engine.answer = () => pieces("Say ", "yes.");
  engine.summary = () => pieces("They agreed on Friday.");
  saved.length = 0;
  setListenModeCapturing(false);
  fake = installAppCore("main", ["stop_system_audio_capture", "start_listen_capture"]);
  chooseProviders(fake, {
    ai: { openai: { API_KEY: "k", MODEL: "m" } },
    stt: { "openai-whisper": { API_KEY: "k-stt", MODEL: "whisper-1" } },
  });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

const mount = () => renderWithApp(<ListenPanel />, { strict: true });

/** Waits until every call to the core has been answered. */
const coreIdle = () => waitFor(() => expect(fake.pending).toBe(0));

const coreCalls = () => fake.calls.filter((c) => c.cmd.includes("capture")).map((c) => ({ cmd: c.cmd, args: c.args }));

async function start() {
  fireEvent.click(screen.getByRole("button", { name: "Start Capture" }));
  await waitFor(() => expect(coreCalls().map((c) => c.cmd)).toContain("start_listen_capture"));
  expect(await screen.findByRole("button", { name: "Stop" })).toBeTruthy();
  // The start has been answered: an end of the capture counts from now on.
  await coreIdle();
}

/** The core hands over a chunk whose transcript is `text`. */
async function hear(text: string) {
  const before = engine.transcribed;
  act(() => fake.emit("listen-audio-chunk", btoa(text)));
  await waitFor(() => expect(engine.transcribed).toBe(before + 1));
  // What was said joins the transcript; silence adds nothing.
  if (text.trim()) await screen.findByText(text.trim());
}

const askButton = () => screen.getByRole("button", { name: /^Ask AI/ }) as HTMLButtonElement;

/** Asks through the shortcut and waits until the exchange is saved. */
async function askByShortcut() {
  const before = saved.length;
  act(() => fake.emit("listen-mode-query", {}));
  await waitFor(() => expect(saved.length).toBe(before + 1));
  await waitFor(() => expect(screen.queryByText("Generating...")).toBeNull());
}

describe("starting", () => {
  it.each([
    [null, { chunk_interval_secs: 5, chunk_duration_secs: 10 }],
    [8, { chunk_interval_secs: 8, chunk_duration_secs: 10 }],
    [15, { chunk_interval_secs: 15, chunk_duration_secs: 15 }],
    [30, { chunk_interval_secs: 30, chunk_duration_secs: 30 }],
  ])("with interval %s it frees the slot, then starts on the default device with %j", async (interval, config) => {
    if (interval !== null) localStorage.setItem("listen_mode_config", JSON.stringify({ chunkIntervalSecs: interval }));
    await mount();
    await start();
    expect(coreCalls()).toEqual([
      { cmd: "stop_system_audio_capture", args: {} },
      { cmd: "start_listen_capture", args: { config, deviceId: null } },
    ]);
    expect(isListenModeCapturing()).toBe(true);
    // Fields that were missing took their defaults, and the whole record was written back.
    expect(JSON.parse(localStorage.getItem("listen_mode_config")!).answerPrompt).toMatch(/^Based on the following/);
  });

  it.each([
    [null, "Configure an STT provider in Dev Space"],
    ["gone-stt", "Selected STT provider not found"],
    ["local-whisper", "Whisper model not available. Please configure in Dev Space."],
  ])("with speech-to-text %s it says so and captures nothing", async (provider, message) => {
    if (provider === null) localStorage.removeItem("curl_selected_stt_provider");
    else localStorage.setItem("curl_selected_stt_provider", JSON.stringify({ provider, variables: {} }));
    fake.handle("whisper_get_active_model", () => null);
    fake.handle("whisper_load_model", () => {
      throw "Model base.en failed to load";
    });
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Start Capture" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(message));
    expect(coreCalls()).toEqual([]);
    expect(isListenModeCapturing()).toBe(false);
  });

  it("a refused start leaves nothing marked as capturing", async () => {
    fake.handle("start_listen_capture", () => {
      throw "Capture already running";
    });
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Start Capture" }));
    await waitFor(() => expect(screen.getByRole("alert")).toBeTruthy());
    expect(screen.getByRole("alert").textContent).toBe("Failed to start listen mode: Capture already running");
    expect(screen.getByRole("button", { name: "Start Capture" })).toBeTruthy();
    expect(isListenModeCapturing()).toBe(false);
  });
});

describe("asking", () => {
  it("waits for speech, sends only the new part, then says there is nothing new", async () => {
    await mount();
    await start();
    expect(askButton().disabled).toBe(true);
    await hear("   ");
    expect(askButton().disabled).toBe(true);
    expect(screen.queryByText(/^Transcript/)).toBeNull();

    await hear("Can we ship on Friday?");
    expect(askButton().disabled).toBe(false);
    expect(askButton().textContent).toBe("Ask AI (1)");

    await askByShortcut();
    const [question, summary] = engine.requests;
    expect(question.userMessage).toBe(
      "Based on the following conversation transcript and context, help me respond appropriately. Be concise and actionable." +
        "\n\n---\nNew transcript:\nCan we ship on Friday?",
    );
    expect(summary.userMessage).toMatch(/\n\n---\nFull transcript so far:\nCan we ship on Friday\?$/);
    expect(question.history).toEqual([]);
    expect(screen.getByTestId("listen-answer").textContent).toContain("Say yes.");
    expect(screen.getByText(/✓ sent to AI/)).toBeTruthy();
    expect(askButton().disabled).toBe(true);

    // The button is off now; the shortcut still asks, and is told why nothing goes out.
    act(() => fake.emit("listen-mode-query", {}));
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "No new transcript to send. Wait for audio to be transcribed.",
      ),
    );
    expect(engine.requests).toHaveLength(2);
  });

  it("the second question carries the first summary; the conversation keeps every segment and the latest answer", async () => {
    await mount();
    await start();
    await hear("First point.");
    await askByShortcut();
    expect(localStorage.getItem("listen_mode_context")).toBe("They agreed on Friday.");
    expect(screen.getByTestId("listen-context").textContent).toBe("They agreed on Friday.");

    engine.answer = () => pieces("Ask about the budget.");
    engine.summary = () => pieces("Friday, then the budget.");
    await hear("Second point.");
    fireEvent.click(askButton());
    await waitFor(() => expect(saved).toHaveLength(2));

    const context = "\n\nPrevious conversation context:\nThey agreed on Friday.";
    expect(engine.requests[2].userMessage).toMatch(
      /New transcript:\nSecond point\.\n\nPrevious conversation context:\nThey agreed on Friday\.$/,
    );
    expect(
      engine.requests[3].userMessage.endsWith(`Full transcript so far:\nFirst point.\nSecond point.${context}`),
    ).toBe(true);
    expect(engine.requests[0].userMessage).not.toContain("Previous conversation context");
    expect(localStorage.getItem("listen_mode_context")).toBe("Friday, then the budget.");

    expect(saved).toHaveLength(2);
    const last = saved[1];
    expect(last.id).toBe(saved[0].id);
    expect(last.id).toMatch(/^listen_conv_\d+_[0-9a-z]{1,9}$/);
    expect(last.title).toMatch(/^Listen Mode - /);
    expect(last.messages.map((m) => [m.role, m.content])).toEqual([
      ["user", "First point."],
      ["user", "Second point."],
      ["assistant", "Ask about the budget."],
    ]);
    expect(last.messages[0].id).toMatch(/^msg_\d+_user$/);
    expect(last.createdAt).toBe(last.messages[0].timestamp);
  });

  it("Stop while answering ends both requests; what arrived stays as the answer and the summary", async () => {
    engine.answer = endless("Half an ");
    engine.summary = endless("Partial summary");
    await mount();
    await start();
    await hear("Tell me more.");
    act(() => fake.emit("listen-mode-query", {}));
    await waitFor(() => expect(screen.getByTestId("listen-answer").textContent).toContain("Half an"));
    expect(screen.getByText("Generating...")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    await waitFor(() => expect(saved).toHaveLength(1));
    await waitFor(() => {
      expect(screen.queryByText("Generating...")).toBeNull();
      expect(screen.getByRole("button", { name: "Start Capture" })).toBeTruthy();
    });
    expect(engine.requests.map((r) => r.signal?.aborted)).toEqual([true, true]);
    expect(screen.getByTestId("listen-answer").textContent).toContain("Half an");
    expect(localStorage.getItem("listen_mode_context")).toBe("Partial summary");
    expect(isListenModeCapturing()).toBe(false);
    expect(coreCalls().at(-1)!.cmd).toBe("stop_system_audio_capture");
  });
});

describe("ending with the panel", () => {
  it("closing the panel while listening stops the capture and hands the shortcut back", async () => {
    const view = await mount();
    await start();
    const before = coreCalls().length;
    view.unmount();
    await coreIdle();
    expect(coreCalls().slice(before)).toEqual([{ cmd: "stop_system_audio_capture", args: {} }]);
    expect(isListenModeCapturing()).toBe(false);
  });

  it("after another module stopped the capture, listen mode is idle and closing stops nothing", async () => {
    const view = await mount();
    await start();
    act(() => fake.emit("capture-stopped", null));
    expect(await screen.findByRole("button", { name: "Start Capture" })).toBeTruthy();
    expect(isListenModeCapturing()).toBe(false);
    const before = coreCalls().length;
    view.unmount();
    await coreIdle();
    expect(coreCalls().slice(before)).toEqual([]);
  });

  it.each([
    ["with its last chunk", true],
    ["while another capture ran before", false],
  ])("a capture that ends by itself (%s) shows why, keeps what was heard and can start again", async (_n, ownEnd) => {
    await mount();
    await start();
    await hear("We ship on Friday.");
    const reason = 'The output device "Headset" was disconnected';
    // The core's order: the task's own end, then the capture's end with its reason.
    if (ownEnd) {
      act(() => fake.emit("listen-audio-chunk", btoa("Any questions?")));
      act(() => fake.emit("listen-capture-stopped", null));
    }
    act(() => fake.emit("capture-stopped", { reason }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(reason));
    expect(screen.getByRole("button", { name: "Start Capture" })).toBeTruthy();
    expect(isListenModeCapturing()).toBe(false);
    if (ownEnd) await waitFor(() => expect(screen.getByText("Any questions?")).toBeTruthy());
    expect(screen.getByText("We ship on Friday.")).toBeTruthy();
    // Starting again works and clears the reason.
    const before = coreCalls().length;
    fireEvent.click(screen.getByRole("button", { name: "Start Capture" }));
    await waitFor(() => expect(coreCalls().length).toBe(before + 2));
    expect(
      coreCalls()
        .slice(before)
        .map((c) => c.cmd),
    ).toEqual(["stop_system_audio_capture", "start_listen_capture"]);
    expect(await screen.findByRole("button", { name: "Stop" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a reason meant for another capture is not shown while listen mode is idle", async () => {
    await mount();
    // The panel listens (a stop is handled at once, when it arrives).
    await coreIdle();
    act(() => fake.emit("capture-stopped", { reason: "The sound server went away" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a stored summary shows before anything is captured, and Clear removes it", async () => {
    localStorage.setItem("listen_mode_context", "Earlier: the launch date.");
    await mount();
    expect(screen.getByTestId("listen-context").textContent).toBe("Earlier: the launch date.");
    fireEvent.click(screen.getByRole("button", { name: "Listen Mode Settings" }));
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(screen.queryByTestId("listen-context")).toBeNull();
    expect(localStorage.getItem("listen_mode_context")).toBeNull();
  });
});
