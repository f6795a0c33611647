// The system-audio panel with a fake core: its settings, templates, device
// choice and screenshot road. The request engines are scripted stand-ins.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { FakeCore } from "@/lib/core/fake";
import { installFakeSql } from "@/lib/database/testing/fake-sql";
import { listenerCount, type VadConfig } from "@/lib/core";
import type { AIRequest } from "@/lib/functions";
import { chooseProviders, installAppCore, pastFirstStart } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";
import { saves } from "@/test-support/saves";

const engine = vi.hoisted(() => ({ requests: [] as AIRequest[] }));
vi.mock("@/lib/functions", async (original) => ({
  ...(await original<typeof import("@/lib/functions")>()),
  fetchSTT: async () => "Where were we?",
  fetchAIResponse: (r: AIRequest) => {
    engine.requests.push(r);
    return (async function* () {
      yield "Right here.";
    })();
  },
}));
// The store runs for real; the test counts the saves under way to let each end before the core goes.
vi.mock("@/lib/database", async (original) => (await import("@/test-support/saves")).countingSaves(original));

const { DEFAULT_VAD_CONFIG } = await import("@/lib/storage");
const { SettingsPanel } = await import("./SettingsPanel");
const { OutputDeviceChoice } = await import("./OutputDeviceChoice");
const { PROMPT_TEMPLATES, getPromptTemplateById } = await import("./templates");
const { App } = await import("@/pages/app/App");

// The slider measures its thumb; jsdom has no layout to observe.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

let fake: FakeCore;
beforeEach(() => {
  localStorage.clear();
  pastFirstStart();
  localStorage.setItem("chat_history_migrated_to_sqlite", "true");
  engine.requests = [];
  fake = installAppCore("main", ["stop_system_audio_capture", "start_system_audio_capture", "update_vad_config"]);
  installFakeSql(fake);
  fake.handle("check_system_audio_access", () => true);
  chooseProviders(fake, {
    ai: { openai: { API_KEY: "k", MODEL: "m" } },
    stt: { "openai-whisper": { API_KEY: "k-stt", MODEL: "whisper-1" } },
  });
  fake.handle("get_output_devices", () => [
    { id: "speakers", name: "Built-in Speakers", is_default: true },
    { id: "hdmi", name: "HDMI Output", is_default: false },
  ]);
});
afterEach(async () => {
  cleanup();
  // A save flushed by the unmount ends before the core goes.
  await waitFor(() => expect(saves.running).toBe(0));
  fake.uninstall();
});

function renderSettings(change: Partial<VadConfig>) {
  const onUpdate = vi.fn();
  render(
    <SettingsPanel
      vadConfig={{ ...DEFAULT_VAD_CONFIG, ...change }}
      onUpdateVadConfig={onUpdate}
      useSystemPrompt
      setUseSystemPrompt={() => {}}
      contextContent=""
      setContextContent={() => {}}
    />,
  );
  fireEvent.click(screen.getByRole("button", { name: /Settings/ }));
  return onUpdate;
}

describe("settings", () => {
  it.each([
    [{ sensitivity_rms: 0.0125, noise_gate_threshold: 0.003 }, "Normal", "Balanced for typical conversations"],
    [{ sensitivity_rms: 0.0135, noise_gate_threshold: 0.003 }, null, "Custom sensitivity values"],
    [{ sensitivity_rms: 0.008, noise_gate_threshold: 0.002 }, "High", "Picks up quieter speech"],
  ])("with %o the highlighted preset is %s", (change, pressed, line) => {
    renderSettings(change);
    const highlighted = screen.queryAllByRole("button", { pressed: true }).map((b) => b.textContent);
    expect(highlighted).toEqual(pressed ? [pressed] : []);
    expect(screen.getByText(line)).toBeTruthy();
  });

  it.each([
    [150, "3 min"],
    [90, "2 min"],
    [60, "1 min"],
  ])("a manual recording of at most %i s shows %s", (secs, shown) => {
    renderSettings({ enabled: false, max_recording_duration_secs: secs });
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it("shows the silence duration at 44.1 kHz and resets all but the mode", () => {
    const onUpdate = renderSettings({ enabled: false, silence_chunks: 45, noise_gate_threshold: 0.009 });
    fireEvent.click(screen.getByRole("button", { name: /Advanced Settings/ }));
    expect(screen.queryByText("Silence Duration")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Reset to Defaults/ }));
    expect(onUpdate).toHaveBeenCalledWith({ ...DEFAULT_VAD_CONFIG, enabled: false });
    cleanup();
    renderSettings({ silence_chunks: 45, hop_size: 1024 });
    fireEvent.click(screen.getByRole("button", { name: /Advanced Settings/ }));
    expect(screen.getByText("1.0s")).toBeTruthy();
  });
});

describe("context templates", () => {
  it("are built line by line with their sections and hints", () => {
    expect(PROMPT_TEMPLATES.map((t) => t.id)).toEqual([
      "real_time_translator",
      "meeting_assistant",
      "interview_assistant",
      "technical_interview",
      "presentation_coach",
      "learning_assistant",
      "customer_call_helper",
      "general_assistant",
    ]);
    expect(getPromptTemplateById("interview_assistant")?.prompt).toBe(
      "You are a real-time interview assistant. Help answer questions by providing quick, relevant talking points based on the candidate's background.\n" +
        "\n" +
        "[ADD YOUR RESUME HERE]\n- Your experience: \n- Key skills: \n- Notable achievements: \n- Education: \n- Projects: \n" +
        "\n" +
        "[ADD JOB DESCRIPTION HERE]\n- Position: \n- Required skills: \n- Company: \n- Key responsibilities: \n" +
        "\n" +
        "Listen to interview questions and provide concise, relevant talking points to help answer effectively.",
    );
    expect(getPromptTemplateById("general_assistant")?.prompt).toBe(
      "You are a transparent AI assistant. Provide real-time help, insights, and information based on what you hear through system audio.\n" +
        "\n" +
        "[ADD YOUR PREFERENCES HERE]\n- Primary use case: \n- Areas of interest: \n" +
        "- Response style: (brief, detailed, technical, etc.)\n- Language preference: \n" +
        "\n" +
        "Listen and provide relevant, helpful information and insights in real-time.",
    );
  });
});

describe("the output device choice", () => {
  it("lists devices by description with the default marked, and falls back to the default when the chosen one is gone", async () => {
    localStorage.setItem(
      "selected_audio_devices",
      JSON.stringify({ input: { id: "", name: "" }, output: { id: "usb", name: "USB Headset" } }),
    );
    await renderWithApp(<OutputDeviceChoice />);
    await waitFor(() =>
      expect(screen.getByRole("note").textContent).toBe(
        '"USB Headset" is no longer available. Using the default output device (Built-in Speakers).',
      ),
    );
    expect(screen.getByLabelText("Output device").textContent).toContain("Built-in Speakers (Default)");
    expect(JSON.parse(localStorage.getItem("selected_audio_devices")!).output).toEqual({
      id: "speakers",
      name: "Built-in Speakers",
    });
  });
});

describe("the panel in the bar", () => {
  it("opens on Live when switched on; in Auto a clip's answer is shown, and a held screenshot goes with it", async () => {
    fake.handle("capture_to_base64", () => "iVBORw0KGgo=");
    await renderWithApp(<App />);
    // The assistant listens for clips.
    await waitFor(() => expect(listenerCount("speech-detected")).toBe(1));
    fireEvent.click(screen.getByRole("button", { name: "Start system audio capture" }));
    // The panel's chunk loads on its first opening.
    expect(await screen.findByTestId("listen-panel")).toBeTruthy();
    expect(screen.queryByLabelText("Close")).toBeNull();
    await waitFor(() => expect(screen.getByTestId("system-audio-status").textContent).toContain("Listening..."));

    fireEvent.click(screen.getByRole("radio", { name: "Auto" }));
    fireEvent.click(screen.getByRole("button", { name: "Screenshot" }));
    expect(await screen.findByTestId("screenshot-chip")).toBeTruthy();
    expect(fake.calls.some((c) => c.cmd === "capture_to_base64")).toBe(true);

    await act(async () => fake.emit("speech-detected", btoa("RIFF....WAVE")));
    await waitFor(() => expect(screen.getByTestId("system-audio-answer").textContent).toContain("Right here."));
    expect(screen.getByTestId("system-audio-transcript").textContent).toBe("Where were we?");
    expect(engine.requests[0].imagesBase64).toEqual(["iVBORw0KGgo="]);
    expect(screen.queryByTestId("screenshot-chip")).toBeNull();
    expect(screen.getByTestId("quick-actions")).toBeTruthy();
  });
});
