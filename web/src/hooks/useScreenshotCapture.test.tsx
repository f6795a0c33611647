import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { listenerCount } from "@/lib/core";
import { DEFAULT_SCREENSHOT_CONFIG, type ScreenshotConfig } from "@/lib/storage";
import { CAPTURE_FAILED_MESSAGE, useScreenshotCapture } from "./useScreenshotCapture";

let core: FakeCore;
let submitted: [string, string | undefined][];
let errors: string[];

const WHOLE: ScreenshotConfig = { ...DEFAULT_SCREENSHOT_CONFIG, enabled: true, mode: "manual" };
const SELECTION: ScreenshotConfig = { ...DEFAULT_SCREENSHOT_CONFIG, enabled: false, mode: "manual" };
const AUTO = (c: ScreenshotConfig): ScreenshotConfig => ({ ...c, mode: "auto", autoPrompt: "What is this?" });

async function mount(config: ScreenshotConfig) {
  const hook = renderHook(
    (props: { config: ScreenshotConfig }) =>
      useScreenshotCapture({
        screenshotConfiguration: props.config,
        handleScreenshotSubmit: (b64, prompt) => {
          submitted.push(prompt === undefined ? [b64, undefined] : [b64, prompt]);
        },
        onError: (m) => errors.push(m),
      }),
    { initialProps: { config } },
  );
  await waitFor(() => expect(listenerCount("capture-closed")).toBe(1));
  return hook;
}

const sent = () => core.calls.filter((c) => !c.cmd.startsWith("plugin:")).map((c) => c.cmd);

beforeEach(() => {
  core = installFakeCore("main");
  core.handle("capture_to_base64", () => "V0hPTEU=");
  core.handle("start_screen_capture", () => null);
  submitted = [];
  errors = [];
});
afterEach(() => {
  cleanup();
  core.uninstall();
  vi.useRealTimers();
});

describe("whole-screen mode", () => {
  it.each([
    ["manual attaches the picture", WHOLE, [["V0hPTEU=", undefined]]],
    ["auto asks about it with the prompt", AUTO(WHOLE), [["V0hPTEU=", "What is this?"]]],
  ])("%s", async (_, config, want) => {
    const { result } = await mount(config);
    await act(() => result.current.captureScreenshot());
    expect(sent()).toEqual(["capture_to_base64"]);
    expect(submitted).toEqual(want);
    expect(result.current.isScreenshotLoading).toBe(false);
    // No selection is awaited afterwards.
    act(() => core.emit("captured-selection", "U0VM"));
    expect(submitted).toHaveLength(1);
  });

  it("a refused grab shows the failure and ends the capture", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    core.handle("capture_to_base64", () => {
      throw "Failed to capture monitor 0: BadMatch";
    });
    const { result } = await mount(WHOLE);
    await act(() => result.current.captureScreenshot());
    expect(errors).toEqual([CAPTURE_FAILED_MESSAGE]);
    expect(submitted).toEqual([]);
    expect(result.current.isScreenshotLoading).toBe(false);
  });
});

describe("selection mode", () => {
  it.each([
    ["manual", SELECTION, ["U0VM", undefined]],
    ["auto", AUTO(SELECTION), ["U0VM", "What is this?"]],
  ])("%s: the selection that arrives is handled once, even when delivered twice", async (_, config, want) => {
    const { result } = await mount(config);
    await act(() => result.current.captureScreenshot());
    expect(sent()).toEqual(["start_screen_capture"]);
    expect(result.current.isScreenshotLoading).toBe(true);
    act(() => {
      core.emit("captured-selection", "U0VM");
      core.emit("captured-selection", "U0VM");
    });
    await waitFor(() => expect(result.current.isScreenshotLoading).toBe(false));
    expect(submitted).toEqual([want]);
  });

  it("uses the setting in force when the picture arrives", async () => {
    const { result, rerender } = await mount(SELECTION);
    await act(() => result.current.captureScreenshot());
    rerender({ config: AUTO(SELECTION) });
    await act(async () => core.emit("captured-selection", "U0VM"));
    expect(submitted).toEqual([["U0VM", "What is this?"]]);
  });

  it("a window that started no capture ignores the selection events", async () => {
    const { result } = await mount(SELECTION);
    await act(async () => {
      core.emit("captured-selection", "U0VM");
      core.emit("capture-closed", null);
    });
    expect(submitted).toEqual([]);
    expect(result.current.isScreenshotLoading).toBe(false);
  });

  it("a cancelled selection ends the capture; a later selection is not taken", async () => {
    const { result } = await mount(SELECTION);
    await act(() => result.current.captureScreenshot());
    act(() => core.emit("capture-closed", null));
    expect(result.current.isScreenshotLoading).toBe(false);
    await act(async () => core.emit("captured-selection", "U0VM"));
    expect(submitted).toEqual([]);
  });

  it("a refused start shows the failure and ends the capture", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    core.handle("start_screen_capture", () => {
      throw "No monitors found";
    });
    const { result } = await mount(SELECTION);
    await act(() => result.current.captureScreenshot());
    expect(errors).toEqual([CAPTURE_FAILED_MESSAGE]);
    expect(result.current.isScreenshotLoading).toBe(false);
    await act(async () => core.emit("captured-selection", "U0VM"));
    expect(submitted).toEqual([]);
  });

  it("a failure while handling the picture is logged and the capture still ends", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = renderHook(() =>
      useScreenshotCapture({
        screenshotConfiguration: SELECTION,
        handleScreenshotSubmit: async () => {
          throw new Error("database locked");
        },
        onError: () => {},
      }),
    );
    await waitFor(() => expect(listenerCount("captured-selection")).toBe(1));
    await act(() => result.current.captureScreenshot());
    await act(async () => core.emit("captured-selection", "U0VM"));
    expect(error).toHaveBeenCalledWith("Error processing selection:", expect.any(Error));
    expect(result.current.isScreenshotLoading).toBe(false);
  });

  it("starting again while our selection is open keeps waiting through the close of the replaced one", async () => {
    let open = false;
    core.handle("start_screen_capture", () => {
      // The core ends the open selection first, then opens the new windows.
      if (open) core.emit("capture-closed", null);
      open = true;
      return null;
    });
    const select = (b64: string) => {
      open = false;
      core.emit("captured-selection", b64);
    };
    const { result } = await mount(SELECTION);
    await act(() => result.current.captureScreenshot());
    await act(() => result.current.captureScreenshot());
    expect(result.current.isScreenshotLoading).toBe(true);
    await act(async () => select("U0VM"));
    expect(submitted).toEqual([["U0VM", undefined]]);
    // The new selection can still be cancelled.
    await act(() => result.current.captureScreenshot());
    act(() => core.emit("capture-closed", null));
    expect(result.current.isScreenshotLoading).toBe(false);
  });
});
