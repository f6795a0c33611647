import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { STORAGE_KEYS } from "@/config/constants";
import { DownloadProvider } from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore, sent as sentBy } from "@/test-support/app-core";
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

const sent = (cmd: string) => sentBy(fake, cmd);
/** Whether `promise` has settled by now: one settled before it wins the race against a value given after. */
const settled = async (promise: Promise<unknown>) => {
  const open = Symbol("open");
  return (await Promise.race([promise, Promise.resolve(open)])) !== open;
};

describe("the dashboard's window while hidden", () => {
  it("applies the window settings at start and again when the other window changes them", async () => {
    const hidden = startHidden("dashboard");
    await waitFor(() => expect(sent("set_content_protected")).toEqual([{ enabled: true }]));
    expect(sent("set_always_on_top")).toEqual([{ enabled: false }]);
    expect(sent("plugin:autostart|enable")).toHaveLength(1);

    updateInvisibleMode(false);
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.CUSTOMIZABLE }));
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.CUSTOMIZABLE }));
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.THEME }));
    await waitFor(() => expect(sent("set_content_protected")).toEqual([{ enabled: true }, { enabled: false }]));

    // Shown: the page's providers take over.
    hidden.stop();
    updateInvisibleMode(true);
    // Storage events are handled as they are dispatched: one still heard would have sent by now.
    window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.CUSTOMIZABLE }));
    expect(sent("set_content_protected")).toHaveLength(2);
  });

  it("a download that started while hidden shows in the toast once the page is rendered, and goes on", async () => {
    // The tracker hears the core's events from the moment it follows them.
    const hidden = startHidden("dashboard");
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
    const showing = whenShown(doc as unknown as Document);
    doc.dispatchEvent(new Event("visibilitychange"));
    expect(await settled(showing)).toBe(false);
    doc.visibilityState = "visible";
    doc.dispatchEvent(new Event("visibilitychange"));
    expect(await settled(showing)).toBe(true);
  });
});
