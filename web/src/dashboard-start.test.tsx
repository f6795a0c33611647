import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { STORAGE_KEYS } from "@/config/constants";
import { DownloadProvider } from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore } from "@/test-support/app-core";
import { updateInvisibleMode } from "@/lib/storage/customizable";
import { startHidden, whenShown } from "./dashboard-start";

let fake: FakeCore;
beforeEach(() => {
  localStorage.clear();
  fake = installAppCore("dashboard");
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const sent = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe("the dashboard's window while hidden", () => {
  it("applies the window settings at start and again when the other window changes them", async () => {
    const hidden = startHidden("dashboard");
    await flush();
    expect(sent("set_content_protected")).toEqual([{ enabled: true }]);
    expect(sent("set_always_on_top")).toEqual([{ enabled: false }]);
    expect(sent("plugin:autostart|enable")).toHaveLength(1);

    updateInvisibleMode(false);
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.CUSTOMIZABLE }));
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.CUSTOMIZABLE }));
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.THEME }));
    await flush();
    expect(sent("set_content_protected")).toEqual([{ enabled: true }, { enabled: false }]);

    // Shown: the page's providers take over.
    hidden.stop();
    updateInvisibleMode(true);
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.CUSTOMIZABLE }));
    await flush();
    expect(sent("set_content_protected")).toHaveLength(2);
  });

  it("a download that started while hidden shows in the toast once the page is rendered, and goes on", async () => {
    const hidden = startHidden("dashboard");
    await flush();
    act(() => fake.emit("whisper-download-started", "base.en"));
    act(() => fake.emit("whisper-download-progress", { modelId: "base.en", progress: 30.4 }));
    hidden.stop();

    render(
      <DownloadProvider tracker={hidden.downloads}>
        <DownloadToast />
      </DownloadProvider>,
    );
    expect(screen.getByText("Downloading... 30%")).toBeTruthy();
    act(() => fake.emit("whisper-download-completed", "base.en"));
    expect(screen.getByText("Download complete")).toBeTruthy();
  });

  it("waits for the window's first showing", async () => {
    const doc = Object.assign(new EventTarget(), { visibilityState: "hidden" });
    let shown = false;
    void whenShown(doc as unknown as Document).then(() => (shown = true));
    doc.dispatchEvent(new Event("visibilitychange"));
    await flush();
    expect(shown).toBe(false);
    doc.visibilityState = "visible";
    doc.dispatchEvent(new Event("visibilitychange"));
    await flush();
    expect(shown).toBe(true);
  });
});
