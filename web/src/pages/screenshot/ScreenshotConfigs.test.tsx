import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { DEFAULT_SCREENSHOT_CONFIG, type ScreenshotConfig } from "@/lib/storage";
import { ScreenshotConfigs } from "./ScreenshotConfigs";

beforeAll(() => {
  // The select's list scrolls its chosen item into view, which jsdom lacks.
  Element.prototype.scrollIntoView ??= () => {};
  Element.prototype.hasPointerCapture ??= () => false;
});
afterEach(cleanup);

const changes: ScreenshotConfig[] = [];

function Page({ start }: { start: ScreenshotConfig }) {
  const [config, setConfig] = useState(start);
  const replace = (patch: Partial<ScreenshotConfig>) => {
    const next = { ...config, ...patch };
    changes.push(next);
    setConfig(next);
  };
  return (
    <ScreenshotConfigs
      screenshotConfiguration={config}
      handleScreenshotModeChange={(mode) => replace({ mode })}
      handleScreenshotPromptChange={(autoPrompt) => replace({ autoPrompt })}
      handleScreenshotEnabledChange={(enabled) => replace({ enabled })}
    />
  );
}

function choose(trigger: string, option: string) {
  fireEvent.keyDown(screen.getByLabelText(trigger), { key: "Enter" });
  fireEvent.click(screen.getByRole("option", { name: option }));
}

describe("ScreenshotConfigs", () => {
  it("switches between whole screen and selection, and between manual and auto with its prompt", () => {
    changes.length = 0;
    render(<Page start={DEFAULT_SCREENSHOT_CONFIG} />);
    expect(screen.getByText("Screenshot Mode: Quickly capture the entire screen with one click.")).toBeTruthy();
    expect(screen.getByLabelText("Processing Mode").textContent).toBe("Manual Mode");
    expect(screen.queryByLabelText("Auto Prompt")).toBeNull();
    expect(screen.getByText(/Screenshot mode captures the full screen with one click\./)).toBeTruthy();

    choose("Capture Method", "Selection Mode");
    expect(changes.at(-1)).toEqual({ ...DEFAULT_SCREENSHOT_CONFIG, enabled: false });
    expect(screen.getByText("Selection Mode: Click and drag to select a specific area to capture.")).toBeTruthy();
    expect(screen.getByText(/Selection mode lets you choose specific areas to capture\./)).toBeTruthy();

    choose("Processing Mode", "Auto Mode");
    expect(changes.at(-1)).toEqual({ ...DEFAULT_SCREENSHOT_CONFIG, enabled: false, mode: "auto" });
    expect(screen.getByLabelText("Processing Mode").textContent).toBe("Auto Mode");
    const prompt = screen.getByLabelText("Auto Prompt") as HTMLTextAreaElement;
    expect(prompt.value).toBe("Analyze this screenshot and provide insights");
    expect(prompt.placeholder).toBe("Enter prompt for automatic screenshot analysis...");

    // Every keystroke replaces the whole record.
    fireEvent.change(prompt, { target: { value: "W" } });
    fireEvent.change(prompt, { target: { value: "Wh" } });
    expect(changes.slice(-2).map((c) => c.autoPrompt)).toEqual(["W", "Wh"]);
    expect(changes.at(-1)).toEqual({ enabled: false, mode: "auto", autoPrompt: "Wh" });

    choose("Capture Method", "Screenshot Mode");
    expect(changes.at(-1)?.enabled).toBe(true);
  });
});
