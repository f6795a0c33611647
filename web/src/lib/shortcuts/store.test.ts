import { beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SHORTCUT_ACTIONS } from "./actions";
import { formatShortcutKeyForDisplay, validateShortcutKey } from "./keys";
import {
  checkShortcutConflicts,
  getAllShortcutActions,
  getDefaultShortcutsConfig,
  getShortcutsConfig,
  resetShortcutsToDefaults,
  setShortcutsConfig,
  updateShortcutBinding,
} from "./store";

beforeEach(() => localStorage.clear());

const stored = () => JSON.parse(localStorage.getItem("shortcuts")!);

describe("defaults", () => {
  it.each([
    ["Linux x86_64", "ctrl+shift+d", "ctrl"],
    ["Win32", "ctrl+shift+d", "ctrl"],
    ["MacIntel", "cmd+shift+d", "cmd"],
  ])("on %s every built-in action is bound and enabled", (platform, dashboard, move) => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    const config = getDefaultShortcutsConfig();
    expect(Object.keys(config.bindings)).toEqual(DEFAULT_SHORTCUT_ACTIONS.map((a) => a.id));
    expect(Object.values(config.bindings).every((b) => b.enabled)).toBe(true);
    expect(config.bindings.toggle_dashboard).toEqual({ action: "toggle_dashboard", key: dashboard, enabled: true });
    expect(config.bindings.move_window.key).toBe(move);
    expect(config.customActions).toEqual([]);
  });

  it("nothing stored reads as the defaults", () => {
    expect(getShortcutsConfig()).toEqual(getDefaultShortcutsConfig());
  });

  it("text that is not JSON reads as the defaults and logs", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("shortcuts", "{bad");
    expect(getShortcutsConfig()).toEqual(getDefaultShortcutsConfig());
    expect(error).toHaveBeenCalledWith("Failed to get shortcuts config:", expect.anything());
  });

  it("blocked storage reads as the defaults, and a failed write is logged", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    expect(getShortcutsConfig()).toEqual(getDefaultShortcutsConfig());
    setShortcutsConfig(getDefaultShortcutsConfig());
    expect(error).toHaveBeenCalledWith("Failed to save shortcuts config:", expect.anything());
  });
});

describe("stored configuration", () => {
  it("a stored binding replaces only its action's default; custom actions default to empty", () => {
    const screenshot = { action: "screenshot", key: "alt+s", enabled: false };
    localStorage.setItem("shortcuts", JSON.stringify({ bindings: { screenshot } }));
    expect(getShortcutsConfig()).toEqual({
      bindings: { ...getDefaultShortcutsConfig().bindings, screenshot },
      customActions: [],
    });
  });

  it("keeps stored bindings and custom actions of unknown actions", () => {
    const custom = { id: "x", name: "X", description: "", defaultKey: { macos: "", windows: "", linux: "" } };
    localStorage.setItem(
      "shortcuts",
      JSON.stringify({ bindings: { x: { action: "x", key: "alt+x", enabled: true } }, customActions: [custom] }),
    );
    expect(getShortcutsConfig().bindings.x.key).toBe("alt+x");
    expect(getAllShortcutActions()).toEqual([...DEFAULT_SHORTCUT_ACTIONS, custom]);
  });

  it("updating a binding stores the whole configuration; reset stores the defaults", () => {
    const config = updateShortcutBinding("screenshot", "alt+s");
    expect(config.bindings.screenshot).toEqual({ action: "screenshot", key: "alt+s", enabled: true });
    expect(stored()).toEqual(config);
    expect(updateShortcutBinding("screenshot", "alt+s", false).bindings.screenshot.enabled).toBe(false);

    expect(resetShortcutsToDefaults()).toEqual(getDefaultShortcutsConfig());
    expect(stored()).toEqual(getDefaultShortcutsConfig());
  });
});

describe("checkShortcutConflicts", () => {
  it("finds the enabled stored binding with the same text, ignoring case and the action itself", () => {
    resetShortcutsToDefaults();
    expect(checkShortcutConflicts("CTRL+SHIFT+D", "screenshot")).toEqual({
      key: "CTRL+SHIFT+D",
      actions: ["toggle_dashboard"],
    });
    expect(checkShortcutConflicts("ctrl+shift+d", "toggle_dashboard")).toBeNull();
    // Whole-text comparison: another spelling of the same keys is not a conflict.
    expect(checkShortcutConflicts("shift+ctrl+d", "screenshot")).toBeNull();
  });

  it("ignores a switched-off binding and lists every other holder", () => {
    updateShortcutBinding("toggle_dashboard", "ctrl+shift+d", false);
    expect(checkShortcutConflicts("ctrl+shift+d", "screenshot")).toBeNull();
    updateShortcutBinding("screenshot", "alt+k");
    updateShortcutBinding("voice_to_text", "alt+k");
    expect(checkShortcutConflicts("alt+k", "focus_input")?.actions).toEqual(["screenshot", "voice_to_text"]);
  });
});

describe("shortcut texts", () => {
  it.each([
    ["ctrl+shift+d", true],
    ["Ctrl + Shift + Enter", true],
    ["alt+f12", true],
    ["cmd+bracketleft", true],
    ["ctrl+shift", true],
    ["ctrl+return", true],
    ["d", false],
    ["ctrl", false],
    ["shift+f13", false],
    ["a+b", false],
    ["ctrl+pageup", false],
    ["ctrl+", false],
    ["", false],
  ])("validateShortcutKey(%j) is %s", (text, valid) => {
    expect(validateShortcutKey(text)).toBe(valid);
  });

  it.each([
    ["ctrl+shift+d", "Ctrl + Shift + D"],
    ["ctrl + shift+enter", "Ctrl + Shift + Enter"],
    ["cmd+backslash", "Cmd + Backslash"],
    ["", ""],
  ])("formatShortcutKeyForDisplay(%j) is %j", (text, shown) => {
    expect(formatShortcutKeyForDisplay(text)).toBe(shown);
  });
});
