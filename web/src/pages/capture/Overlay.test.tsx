import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { Overlay } from "./Overlay";

let core: FakeCore;
const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

function drag(from: [number, number], to: [number, number]) {
  const layer = screen.getByTestId("selection-layer");
  fireEvent.mouseDown(layer, { button: 0, clientX: from[0], clientY: from[1] });
  fireEvent.mouseMove(layer, { clientX: to[0], clientY: to[1] });
  fireEvent.mouseUp(layer, { button: 0, clientX: to[0], clientY: to[1] });
}

function setRatio(ratio: number | undefined) {
  Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: ratio });
}

beforeEach(() => {
  core = installFakeCore("capture-overlay-1");
  core.handle("capture_selected_area", () => "iVBORw0KGgo=");
  core.handle("close_overlay_window", () => null);
  setRatio(1);
});
afterEach(() => {
  cleanup();
  core.uninstall();
  setRatio(1);
});

describe("Overlay selection", () => {
  it.each([
    ["10 x 10 at ratio 1", 1, [20, 30], [30, 40], { x: 20, y: 30, width: 10, height: 10 }],
    ["a drag up and left", 1, [300, 200], [100, 50], { x: 100, y: 50, width: 200, height: 150 }],
    ["ratio 1.5 rounds to physical pixels", 1.5, [100, 100], [301, 201], { x: 150, y: 150, width: 302, height: 152 }],
    ["ratio 2", 2, [5, 7], [25, 27], { x: 10, y: 14, width: 40, height: 40 }],
    ["no ratio reported counts as 1", undefined, [0, 0], [12, 12], { x: 0, y: 0, width: 12, height: 12 }],
  ])("%s: sends the area in physical pixels with the monitor of the label", async (_, ratio, from, to, coords) => {
    setRatio(ratio);
    render(<Overlay monitorIndex={1} />);
    drag(from as [number, number], to as [number, number]);
    await waitFor(() => expect(sent("capture_selected_area")).toEqual([{ coords, monitorIndex: 1 }]));
    expect(sent("close_overlay_window")).toEqual([]);
  });

  it.each([
    ["9 x 200", [100, 100], [109, 300]],
    ["200 x 9", [100, 100], [300, 109]],
    ["a click", [50, 50], [50, 50]],
  ])("a selection of %s page pixels cancels, whatever the ratio", async (_, from, to) => {
    setRatio(2); // 18 physical pixels would pass a threshold taken after scaling
    render(<Overlay monitorIndex={0} />);
    drag(from as [number, number], to as [number, number]);
    await waitFor(() => expect(sent("close_overlay_window")).toEqual([{ reason: "User cancelled" }]));
    expect(sent("capture_selected_area")).toEqual([]);
  });

  it("draws the rectangle from the press point while dragging", () => {
    render(<Overlay monitorIndex={0} />);
    const layer = screen.getByTestId("selection-layer");
    fireEvent.mouseDown(layer, { button: 0, clientX: 200, clientY: 100 });
    fireEvent.mouseMove(layer, { clientX: 150, clientY: 160 });
    const style = screen.getByTestId("selection-rect").style;
    expect([style.left, style.top, style.width, style.height]).toEqual(["150px", "100px", "50px", "60px"]);
  });

  it("a rejected capture is logged and the layer stays for another drag", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    core.handle("capture_selected_area", () => {
      throw "Invalid selection dimensions";
    });
    render(<Overlay monitorIndex={0} />);
    drag([0, 0], [50, 50]);
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith("Error capturing selected area", "Invalid selection dimensions"),
    );
    core.handle("capture_selected_area", () => "iVBORw0KGgo=");
    drag([10, 10], [60, 60]);
    await waitFor(() => expect(sent("capture_selected_area")).toHaveLength(2));
    expect(sent("close_overlay_window")).toEqual([]);
    error.mockRestore();
  });
});

describe("Overlay cancel", () => {
  it.each([
    ["key name", { key: "Escape" }],
    ["key code 27", { keyCode: 27 }],
  ])("Escape by %s cancels and reaches no other handler", async (_, init) => {
    const later = vi.fn();
    document.addEventListener("keydown", later, true);
    document.body.addEventListener("keydown", later);
    render(<Overlay monitorIndex={0} />);
    fireEvent.keyDown(document.body, init);
    await waitFor(() => expect(sent("close_overlay_window")).toEqual([{ reason: "User cancelled" }]));
    expect(later).not.toHaveBeenCalled();
    document.removeEventListener("keydown", later, true);
    document.body.removeEventListener("keydown", later);
  });

  it("a press on Cancel (ESC) cancels without starting a drag, and a failed close is ignored", async () => {
    core.handle("close_overlay_window", () => {
      throw "no window";
    });
    render(<Overlay monitorIndex={0} />);
    fireEvent.mouseDown(screen.getByText("Cancel (ESC)"), { button: 0, clientX: 900, clientY: 30 });
    expect(screen.queryByTestId("selection-rect")).toBeNull();
    await waitFor(() => expect(sent("close_overlay_window")).toEqual([{ reason: "User cancelled" }]));
  });
});
