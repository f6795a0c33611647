import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { listenerCount } from "@/lib/core";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore, pastFirstStart } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";
import { resetOverlayStartForTests, registrationFailures } from "@/hooks/useApp";
import { App, VISIBLE_WARNING } from "./App";

let fake: FakeCore;
let protectionRefused = false;
beforeEach(() => {
  localStorage.clear();
  pastFirstStart();
  localStorage.setItem("chat_history_migrated_to_sqlite", "true");
  protectionRefused = false;
  resetOverlayStartForTests();
  fake = installAppCore("main");
  fake.handle("set_content_protected", ({ enabled }) => {
    if (enabled && protectionRefused) throw "Failed to set content protected: not supported on this display server";
    return null;
  });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

const heights = () => fake.calls.filter((c) => c.cmd === "set_window_height").map((c) => c.args.height);
const mount = () => renderWithApp(<App />);

describe("the overlay bar", () => {
  it("is 54 high with invisible mode on, 78 with the warning strip when the display server refuses protection", async () => {
    await mount();
    await waitFor(() => expect(heights()[0]).toBe(54));
    expect(screen.queryByText(VISIBLE_WARNING)).toBeNull();
    cleanup();

    protectionRefused = true;
    fake.calls.length = 0;
    await mount();
    expect(await screen.findByText(VISIBLE_WARNING)).toBeTruthy();
    await waitFor(() => expect(heights().at(-1)).toBe(78));
  });

  it("with invisible mode off starts at 78, expands to 600 for the answer and returns to 78", async () => {
    localStorage.setItem("customizable", JSON.stringify({ invisibleMode: { isEnabled: false } }));
    await mount();
    await waitFor(() => expect(heights().at(-1)).toBe(78));
    const field = screen.getByLabelText("Question");
    act(() => {
      (field as HTMLInputElement).focus();
    });
    const { fireEvent } = await import("@testing-library/react");
    fireEvent.change(field, { target: { value: "hi" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(heights().at(-1)).toBe(600));
    fireEvent.click(await screen.findByLabelText("Clear conversation"));
    await waitFor(() => expect(heights().at(-1)).toBe(78));
  });

  it("sends the stored shortcuts once per page load and hides the bar on the toggle event", async () => {
    await mount();
    await mount();
    await waitFor(() => expect(listenerCount("toggle-window-visibility")).toBe(2));
    expect(fake.calls.filter((c) => c.cmd === "update_shortcuts")).toHaveLength(1);
    const bars = screen.getAllByTestId("app");
    act(() => fake.emit("toggle-window-visibility", true));
    expect(bars[0].classList.contains("hidden")).toBe(true);
    act(() => fake.emit("toggle-window-visibility", "yes"));
    expect(bars[0].classList.contains("hidden")).toBe(true);
    act(() => fake.emit("toggle-window-visibility", false));
    expect(bars[0].classList.contains("hidden")).toBe(false);
  });
});

describe("registrationFailures", () => {
  it.each([
    [[["screenshot", "ctrl+shift+s", "taken"]], [{ action: "screenshot", key: "ctrl+shift+s", error: "taken" }]],
    [[["screenshot", "", "taken"]], []],
    [[], []],
    [null, []],
  ])("%j", (detail, expected) => {
    expect(registrationFailures(detail)).toEqual(expected);
  });

  it("logs nothing for a triple with an empty key", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await mount();
    await waitFor(() => expect(listenerCount("toggle-window-visibility")).toBe(1));
    act(() => {
      window.dispatchEvent(new CustomEvent("shortcutRegistrationError", { detail: [["a", "", "e"]] }));
    });
    expect(warn).not.toHaveBeenCalledWith("Some shortcuts could not be registered:", expect.anything());
  });
});
