import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import {
  DownloadProvider,
  ThemeProvider,
  TOAST_DISMISS_DELAY_MS,
  transparencyStyle,
  useDownload,
  useTheme,
} from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";

let fake: FakeCore;
beforeEach(() => {
  localStorage.clear();
  fake = installFakeCore("dashboard");
});
afterEach(() => {
  cleanup();
  fake.uninstall();
  vi.useRealTimers();
});

describe("ThemeProvider", () => {
  it.each([
    [0, "1", "none"],
    [10, "0.9", "blur(12px)"],
    [100, "0", "blur(12px)"],
  ])("transparency %i gives opacity %s and backdrop %s", (t, opacity, blur) => {
    expect(transparencyStyle(t)).toEqual({ opacity, backdropBlur: blur });
  });

  it("follows the system scheme while the theme is system, and takes the other window's theme", () => {
    let dark = false;
    const listeners = new Set<() => void>();
    vi.stubGlobal("matchMedia", () => ({
      get matches() {
        return dark;
      },
      addEventListener: (_: string, l: () => void) => listeners.add(l),
      removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    }));
    render(
      <ThemeProvider>
        <span />
      </ThemeProvider>,
    );
    const root = document.documentElement;
    expect(root.classList.contains("light")).toBe(true);
    act(() => {
      dark = true;
      listeners.forEach((l) => l());
    });
    expect(root.classList.contains("dark")).toBe(true);
    expect(root.classList.contains("light")).toBe(false);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "theme", newValue: "light" }));
      window.dispatchEvent(new StorageEvent("storage", { key: "transparency", newValue: "40" }));
    });
    expect(root.className).toBe("light");
    expect(root.style.getPropertyValue("--opacity")).toBe("0.6");
    vi.unstubAllGlobals();
  });

  it("outside a provider answers the defaults", () => {
    let value: ReturnType<typeof useTheme> | undefined;
    function Probe() {
      value = useTheme();
      return null;
    }
    render(<Probe />);
    expect(value?.theme).toBe("system");
    expect(value?.transparency).toBe(10);
  });
});

describe("DownloadProvider and its toast", () => {
  function mount() {
    let value: ReturnType<typeof useDownload> | undefined;
    function Probe() {
      value = useDownload();
      return null;
    }
    render(
      <DownloadProvider>
        <Probe />
        <DownloadToast />
      </DownloadProvider>,
    );
    return () => value!;
  }
  const flush = () => act(() => Promise.resolve());

  it("a progress event without a record changes nothing; a started event creates one named by the model id", async () => {
    const download = mount();
    await flush();
    act(() => fake.emit("whisper-download-progress", { modelId: "x", progress: 40 }));
    expect(download().activeDownload).toBeNull();
    act(() => fake.emit("whisper-download-started", "base.en"));
    act(() => fake.emit("whisper-download-progress", { modelId: "other", progress: 42 }));
    expect(download().activeDownload).toMatchObject({
      modelId: "base.en",
      modelName: "base.en",
      status: "downloading",
      progress: 42,
    });
    expect(screen.getByText("Downloading... 42%")).toBeTruthy();
  });

  it("cancelling shows the cancelled state at once and the toast clears 3 s after the event", async () => {
    vi.useFakeTimers();
    let finish: () => void = () => {};
    fake.handle("whisper_download_model", () => new Promise<void>((r) => (finish = r)));
    fake.handle("whisper_cancel_download", () => null);
    const download = mount();
    await flush();
    act(() => void download().startDownload({ modelId: "tiny", modelType: "whisper", modelName: "Tiny" }));
    await act(() => download().cancelDownload());
    expect(screen.getByText("Download cancelled")).toBeTruthy();
    act(() => fake.emit("whisper-download-cancelled", "tiny"));
    act(() => vi.advanceTimersByTime(TOAST_DISMISS_DELAY_MS - 1));
    expect(download().activeDownload).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(download().activeDownload).toBeNull();
    finish();
  });

  it("a failed download shows the connection message, then the core's rejection text", async () => {
    let reject: (e: unknown) => void = () => {};
    fake.handle("whisper_download_model", () => new Promise((_, r) => (reject = r)));
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const download = mount();
    await flush();
    act(() => void download().startDownload({ modelId: "tiny", modelType: "whisper", modelName: "Tiny" }));
    act(() => fake.emit("whisper-download-failed", "tiny"));
    expect(screen.getByText("Download failed. Please check your connection and try again.")).toBeTruthy();
    await act(async () => reject("Downloaded file is empty"));
    expect(screen.getByText("Downloaded file is empty")).toBeTruthy();
    expect(err).toHaveBeenCalledWith("Failed to start download:", "Downloaded file is empty");
  });
});
