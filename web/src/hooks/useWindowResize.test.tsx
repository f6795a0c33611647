import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const setWindowHeight = vi.fn((_height: number) => Promise.resolve());
vi.mock("@/contexts", () => ({ useAppContext: () => ({}), showsVisibleWarning: () => true }));
vi.mock("@/lib/core", () => ({ appWindow: { setWindowHeight: (h: number) => setWindowHeight(h) } }));

const { useWindowResize } = await import("./useWindowResize");

/** Lets the mutation observer see what changed. */
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

function addLayer(): HTMLElement {
  const layer = document.createElement("div");
  layer.setAttribute("data-radix-popper-content-wrapper", "");
  document.body.append(layer);
  return layer;
}

describe("useWindowResize", () => {
  beforeEach(() => setWindowHeight.mockClear());
  afterEach(() => {
    cleanup();
    document.body.replaceChildren();
  });

  it.each([
    ["a change while no layer is open (a layer whose code still loads)", false, [600]],
    ["the last open layer closing", true, [600, 78]],
  ])("%s", async (_name, layerFirst, heights) => {
    const layer = layerFirst ? addLayer() : null;
    const { result } = renderHook(() => useWindowResize());
    await act(() => result.current.resizeWindow(true));
    if (layer) layer.remove();
    else document.body.append(document.createElement("div"));
    await settle();
    expect(setWindowHeight.mock.calls.map(([h]) => h)).toEqual(heights);
  });

  it("collapses on request unless a layer is open", async () => {
    const { result } = renderHook(() => useWindowResize());
    const layer = addLayer();
    await settle();
    await act(() => result.current.resizeWindow(false));
    expect(setWindowHeight).not.toHaveBeenCalled();
    layer.remove();
    await settle();
    expect(setWindowHeight.mock.calls.map(([h]) => h)).toEqual([78]);
  });
});
