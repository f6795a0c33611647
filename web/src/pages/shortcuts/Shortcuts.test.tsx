import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { STORAGE_KEYS } from "@/config/constants";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";
import { recordKey, type KeyPress } from "./recorder-keys";
import { Shortcuts } from "./Shortcuts";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("recorder key table", () => {
  it.each([
    ["ArrowUp", "ctrl+up"],
    [" ", "ctrl+space"],
    ["Escape", "ctrl+esc"],
    ["Backspace", "ctrl+backspace"],
    ["Tab", "ctrl+tab"],
    ["[", "ctrl+bracketleft"],
    ["]", "ctrl+bracketright"],
    [";", "ctrl+semicolon"],
    ["'", "ctrl+quote"],
    ["`", "ctrl+grave"],
    ["\\", "ctrl+backslash"],
    ["/", "ctrl+slash"],
    [",", "ctrl+comma"],
    [".", "ctrl+period"],
    ["-", "ctrl+minus"],
    ["=", "ctrl+equal"],
    ["+", "ctrl+plus"],
    ["F5", "ctrl+f5"],
    ["K", "ctrl+k"],
  ])("ctrl with %j records %s", (key, text) => {
    expect(recordKey(press(key, { ctrlKey: true }), "screenshot", "linux")).toEqual({ parts: text.split("+") });
  });

  it.each([
    [
      "the Windows key counts as ctrl",
      press("k", { metaKey: true }),
      "screenshot",
      "windows",
      { parts: ["ctrl", "k"] },
    ],
    ["on macOS it is cmd", press("k", { metaKey: true }), "screenshot", "macos", { parts: ["cmd", "k"] }],
    [
      "ctrl then shift alone",
      press("Shift", { ctrlKey: true, shiftKey: true }),
      "screenshot",
      "linux",
      { parts: ["ctrl", "shift"] },
    ],
    [
      "a key alone",
      press("a"),
      "screenshot",
      "linux",
      { error: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key" },
    ],
    [
      "move: modifiers only",
      press("k", { ctrlKey: true, altKey: true }),
      "move_window",
      "linux",
      { parts: ["ctrl", "alt"] },
    ],
    [
      "move: arrows refused",
      press("ArrowUp", { ctrlKey: true }),
      "move_window",
      "linux",
      { error: "Arrow keys are automatic for Move Window. Only set modifiers." },
    ],
    [
      "move: no modifier",
      press("k"),
      "move_window",
      "linux",
      { error: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift)" },
    ],
  ] as const)("%s", (_, e, action, platform, outcome) => {
    expect(recordKey(e, action, platform)).toEqual(outcome);
  });
});

describe("shortcuts page", () => {
  let fake: FakeCore;
  beforeEach(() => {
    localStorage.clear();
    fake = installAppCore("dashboard");
    fake.handle("plugin:credentials|get", () => null);
  });
  afterEach(() => {
    cleanup();
    fake.uninstall();
  });

  it("records a shortcut, shows the core's refusal on Apply and stores nothing", async () => {
    fake.handle("validate_shortcut_key", () => true);
    fake.handle("update_shortcuts", () => {
      throw "Some shortcuts could not be registered: screenshot (ctrl+k) - already taken";
    });
    await renderWithApp(<Shortcuts />);
    expect(await screen.findByText("Ctrl + Shift + S")).toBeTruthy();
    fireEvent.click(screen.getByText("Ctrl + Shift + S"));
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    expect(screen.getByText("⌨️ Ctrl + K")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Save shortcut"));
    expect(await screen.findByText("Ctrl + K")).toBeTruthy();

    fireEvent.click(screen.getByText("Apply"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Some shortcuts could not be registered: screenshot (ctrl+k) - already taken",
    );
    expect(localStorage.getItem(STORAGE_KEYS.SHORTCUTS)).toBeNull();

    fake.handle("update_shortcuts", () => null);
    fireEvent.click(await screen.findByText("Apply"));
    await waitFor(() => {
      expect(screen.queryByRole("alert")).toBeNull();
      expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.SHORTCUTS)!).bindings.screenshot.key).toBe("ctrl+k");
    });
  });
});
