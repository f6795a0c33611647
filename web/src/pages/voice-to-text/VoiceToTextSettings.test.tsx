import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { STORAGE_KEYS } from "@/config/constants";
import { VoiceToTextSettings } from "./VoiceToTextSettings";

const stored = () => JSON.parse(localStorage.getItem(STORAGE_KEYS.VOICE_TO_TEXT_CONFIG) ?? "null");

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("VoiceToTextSettings", () => {
  it("shows the stored configuration and writes the whole record on every change", () => {
    localStorage.setItem(STORAGE_KEYS.VOICE_TO_TEXT_CONFIG, JSON.stringify({ enabled: true }));
    render(<VoiceToTextSettings />);
    expect(screen.getByText("Voice-to-Text Enabled")).toBeTruthy();
    expect(screen.getByText("Toggle Mode")).toBeTruthy();
    expect(screen.getByText("Copy to Clipboard")).toBeTruthy();
    expect(screen.getByLabelText("Toggle recording mode").getAttribute("title")).toBe(
      "Toggle recording mode (currently: toggle)",
    );

    fireEvent.click(screen.getByLabelText("Toggle recording mode"));
    expect(stored()).toEqual({ enabled: true, pasteMode: "clipboard", recordingMode: "hold-to-talk" });
    expect(screen.getByText("Hold to Talk")).toBeTruthy();
    expect(screen.getByLabelText("Toggle recording mode").getAttribute("title")).toBe(
      "Toggle recording mode (currently: hold to talk)",
    );

    fireEvent.click(screen.getByLabelText("Toggle paste mode"));
    expect(stored()).toEqual({ enabled: true, pasteMode: "auto-paste", recordingMode: "hold-to-talk" });
    expect(screen.getByLabelText("Toggle paste mode").getAttribute("title")).toBe(
      "Toggle paste mode (currently: auto-paste)",
    );

    fireEvent.click(screen.getByLabelText("Toggle voice-to-text"));
    expect(stored()).toEqual({ enabled: false, pasteMode: "auto-paste", recordingMode: "hold-to-talk" });
    expect(screen.getByText("Voice-to-Text Disabled")).toBeTruthy();
    expect(screen.getByText("Voice transcription is disabled. Shortcut and toolbar icon are hidden.")).toBeTruthy();
  });

  it.each([
    ["nothing stored", null, "Ctrl + Shift + T"],
    ["an enabled binding", { action: "voice_to_text", key: "alt+shift+v", enabled: true }, "Alt + Shift + V"],
    ["a disabled binding", { action: "voice_to_text", key: "alt+shift+v", enabled: false }, "Ctrl + Shift + T"],
  ])("shows the shortcut with %s", (_, binding, shown) => {
    if (binding) {
      localStorage.setItem(
        STORAGE_KEYS.SHORTCUTS,
        JSON.stringify({ bindings: { voice_to_text: binding }, customActions: [] }),
      );
    }
    render(<VoiceToTextSettings />);
    expect(screen.getByTestId("voice-to-text-shortcut").textContent).toBe(shown);
  });
});
