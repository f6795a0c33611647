import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeCore } from "@/lib/core/fake";
import { WAIT_LIMIT_MS } from "@/test-support/setup";

const EVENTS = [
  "focus-text-input",
  "start-audio-recording",
  "trigger-screenshot",
  "toggle-system-audio",
  "voice-to-text-pressed",
  "voice-to-text-released",
  "custom-shortcut-triggered",
  "shortcut-registration-error",
];

/**
 * A fresh page: every module (React included) is loaded anew, so the bridge's
 * page state starts empty.
 */
async function openPage() {
  vi.resetModules();
  const { installFakeCore } = await import("@/lib/core/fake");
  const fake = installFakeCore("main");
  const core = await import("@/lib/core");
  const React = await import("react");
  const rtl = await import("@testing-library/react");
  const { useGlobalShortcuts } = await import("./useGlobalShortcuts");
  const bridge = await import("@/lib/shortcuts/bridge");

  /** A user of the bridge, as the overlay's modules are. */
  function User({ onMount }: { onMount?: (ops: ReturnType<typeof useGlobalShortcuts>) => void }) {
    const ops = useGlobalShortcuts();
    React.useEffect(() => onMount?.(ops), [ops, onMount]);
    return null;
  }

  const mountUsers = (count: number, onMount?: (ops: ReturnType<typeof useGlobalShortcuts>) => void) =>
    rtl.render(
      React.createElement(
        React.StrictMode,
        null,
        ...Array.from({ length: count }, (_, i) => React.createElement(User, { key: i, onMount })),
      ),
    );

  const listenCalls = () => fake.calls.filter((c) => c.cmd === "plugin:event|listen").length;
  const counts = () => EVENTS.map((e) => core.listenerCount(e));
  /** Waits until every installation asked for so far has ended. */
  const installed = () => bridge.installShortcutListeners();

  return { fake, core, rtl, bridge, mountUsers, listenCalls, counts, installed };
}

type Page = Awaited<ReturnType<typeof openPage>>;
let page: Page;
let fake: FakeCore;

beforeEach(async () => {
  page = await openPage();
  fake = page.fake;
});

afterEach(() => {
  page.rtl.cleanup();
  fake.uninstall();
  vi.useRealTimers();
});

describe("listeners", () => {
  it("three users mounted together in StrictMode, mounted again and again, leave one listener per event", async () => {
    const systemAudio = vi.fn();
    const first = page.mountUsers(3, (ops) => ops.registerSystemAudioCallback(systemAudio));
    await page.installed();
    expect(page.counts()).toEqual(EVENTS.map(() => 1));
    first.unmount();
    for (let i = 0; i < 3; i++) page.mountUsers(2).unmount();
    page.mountUsers(3);
    await page.installed();

    expect(page.counts()).toEqual(EVENTS.map(() => 1));
    expect(page.listenCalls()).toBe(8);
    fake.emit("toggle-system-audio", null);
    expect(systemAudio).toHaveBeenCalledTimes(1);
  });

  it("keeps the listeners after every user has unmounted", async () => {
    page.mountUsers(1).unmount();
    await page.installed();
    expect(page.counts()).toEqual(EVENTS.map(() => 1));
    expect(fake.calls.some((c) => c.cmd === "plugin:event|unlisten")).toBe(false);
  });

  it("a listener that could not be installed is installed by the next mount", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let refuse = true;
    fake.handle("plugin:event|listen", ({ event }) => {
      if (refuse && event === "trigger-screenshot") throw "listen refused";
      return null;
    });
    page.mountUsers(1);
    await page.installed();
    expect(error).toHaveBeenCalledWith("Failed to setup event listeners:", "listen refused");
    expect(page.counts()).toEqual([1, 1, 0, 0, 0, 0, 0, 0]);

    refuse = false;
    page.mountUsers(1);
    await page.installed();
    expect(page.counts()).toEqual(EVENTS.map(() => 1));
  });
});

describe("events", () => {
  beforeEach(async () => {
    page.mountUsers(1);
    await page.installed();
  });

  it("runs the operation registered last for each slot", () => {
    const { bridge } = page;
    const calls: string[] = [];
    bridge.registerAudioCallback(() => calls.push("audio 1"));
    bridge.registerAudioCallback(() => calls.push("audio 2"));
    bridge.registerVoiceToTextPressedCallback(() => calls.push("pressed"));
    bridge.registerVoiceToTextReleasedCallback(() => calls.push("released"));
    fake.emit("start-audio-recording", null);
    fake.emit("voice-to-text-pressed", null);
    fake.emit("voice-to-text-released", null);
    expect(calls).toEqual(["audio 2", "pressed", "released"]);
  });

  it("runs a custom action's operation, and warns for an action without one", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const run = vi.fn();
    page.bridge.registerCustomShortcutCallback("my_action", run);
    fake.emit("custom-shortcut-triggered", { action: "my_action" });
    expect(run).toHaveBeenCalledTimes(1);

    page.bridge.unregisterCustomShortcutCallback("my_action");
    fake.emit("custom-shortcut-triggered", { action: "my_action" });
    expect(run).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("No callback registered for custom shortcut: my_action");
  });

  it.each([[[["screenshot", "ctrl+shift+s", "already registered"]]], [[]]])(
    "re-raises refused registrations as the page event shortcutRegistrationError (%j)",
    (failures) => {
      const details: unknown[] = [];
      const onError = (e: Event) => details.push((e as CustomEvent).detail);
      window.addEventListener("shortcutRegistrationError", onError);
      fake.emit("shortcut-registration-error", failures);
      window.removeEventListener("shortcutRegistrationError", onError);
      expect(details).toEqual([failures]);
    },
  );

  it("debounces screenshots: 300 ms from the last one let through", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_000_000);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const shot = vi.fn();

    // With nothing registered the event warns and still starts an interval.
    fake.emit("trigger-screenshot", null);
    expect(warn).toHaveBeenCalledWith("Screenshot shortcut triggered but no callback registered.");
    page.bridge.registerScreenshotCallback(shot);
    vi.setSystemTime(1_000_200);
    fake.emit("trigger-screenshot", null);
    expect(shot).not.toHaveBeenCalled();

    vi.setSystemTime(1_000_300);
    fake.emit("trigger-screenshot", null);
    vi.setSystemTime(1_000_400);
    fake.emit("trigger-screenshot", null);
    expect(shot).toHaveBeenCalledTimes(1);
    vi.setSystemTime(1_000_650);
    fake.emit("trigger-screenshot", null);
    expect(shot).toHaveBeenCalledTimes(2);
  });

  it("logs a screenshot operation that throws or rejects", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.setSystemTime(2_000_000);
    page.bridge.registerScreenshotCallback(() => {
      throw new Error("boom");
    });
    fake.emit("trigger-screenshot", null);
    expect(error).toHaveBeenCalledWith("Failed to run screenshot shortcut callback:", new Error("boom"));

    vi.setSystemTime(2_001_000);
    page.bridge.registerScreenshotCallback(() => Promise.reject(new Error("later")));
    fake.emit("trigger-screenshot", null);
    await vi.waitFor(
      () => expect(error).toHaveBeenCalledWith("Screenshot shortcut callback failed:", new Error("later")),
      { timeout: WAIT_LIMIT_MS },
    );
  });

  it("focuses the question field registered 100 ms after the event", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const early = { current: { focus: vi.fn() } };
    const late = { current: { focus: vi.fn() } };

    fake.emit("focus-text-input", null); // nothing registered: nothing happens
    vi.advanceTimersByTime(100);

    page.bridge.registerInputRef(early);
    fake.emit("focus-text-input", null);
    vi.advanceTimersByTime(99);
    page.bridge.registerInputRef(late);
    expect(late.current.focus).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(early.current.focus).not.toHaveBeenCalled();
    expect(late.current.focus).toHaveBeenCalledTimes(1);
  });
});

describe("command wrappers", () => {
  it("answer the core's values", async () => {
    fake.handle("check_shortcuts_registered", () => true);
    fake.handle("get_registered_shortcuts", () => ({ screenshot: "ctrl+shift+s" }));
    fake.handle("update_shortcuts", () => null);
    localStorage.setItem(
      "shortcuts",
      JSON.stringify({ bindings: { screenshot: { action: "screenshot", key: "alt+s", enabled: true } } }),
    );
    const { bridge } = page;
    await expect(bridge.checkShortcutsRegistered()).resolves.toBe(true);
    await expect(bridge.getShortcuts()).resolves.toEqual({ screenshot: "ctrl+shift+s" });
    await expect(bridge.updateShortcuts()).resolves.toBe(true);
    const sent = fake.calls.find((c) => c.cmd === "update_shortcuts")!.args.config as {
      bindings: Record<string, { key: string }>;
      customActions: unknown[];
    };
    expect(sent.bindings.screenshot.key).toBe("alt+s");
    expect(sent.bindings.toggle_dashboard.key).toBe("ctrl+shift+d");
    expect(sent.customActions).toEqual([]);
    localStorage.clear();
  });

  it("log a rejection and answer false, null and false", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge } = page;
    await expect(bridge.checkShortcutsRegistered()).resolves.toBe(false);
    await expect(bridge.getShortcuts()).resolves.toBeNull();
    await expect(bridge.updateShortcuts()).resolves.toBe(false);
    expect(error.mock.calls.map(([text]) => text)).toEqual([
      "Failed to check shortcuts:",
      "Failed to get shortcuts:",
      "Failed to update shortcuts:",
    ]);
  });
});
