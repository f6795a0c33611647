import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { DEFAULT_SCREENSHOT_CONFIG } from "@/lib/storage";
import { Screenshot } from "./Screenshot";

afterEach(cleanup);

const files = (n: number) => Array.from({ length: n }, (_, i) => ({ id: String(i) }));

describe("Screenshot button", () => {
  it.each([
    [
      "whole screen, manual, nothing attached",
      { enabled: true, mode: "manual" },
      0,
      false,
      false,
      "Screenshot mode (manual) - 0/6 files",
      false,
    ],
    [
      "selection, auto, five attached",
      { enabled: false, mode: "auto" },
      5,
      false,
      false,
      "Selection mode (auto) - 5/6 files",
      false,
    ],
    ["six attached", { enabled: true, mode: "manual" }, 6, false, false, "Screenshot mode (manual) - 6/6 files", true],
    [
      "a request running",
      { enabled: true, mode: "manual" },
      0,
      true,
      false,
      "Screenshot mode (manual) - 0/6 files",
      true,
    ],
    [
      "a capture running",
      { enabled: false, mode: "manual" },
      0,
      false,
      true,
      "Selection mode (manual) - 0/6 files",
      true,
    ],
  ] as const)("%s", (_, patch, attached, isLoading, isScreenshotLoading, title, disabled) => {
    const captureScreenshot = vi.fn();
    render(
      <Screenshot
        screenshotConfiguration={{ ...DEFAULT_SCREENSHOT_CONFIG, ...patch }}
        attachedFiles={files(attached)}
        isLoading={isLoading}
        isScreenshotLoading={isScreenshotLoading}
        captureScreenshot={captureScreenshot}
      />,
    );
    const button = screen.getByTestId("screenshot-button") as HTMLButtonElement;
    expect(button.title).toBe(title);
    expect(button.disabled).toBe(disabled);
    fireEvent.click(button);
    expect(captureScreenshot).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });
});
