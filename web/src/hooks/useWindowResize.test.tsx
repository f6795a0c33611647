import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const setWindowHeight = vi.fn((_height: number) => Promise.resolve());
vi.mock("@/contexts", () => ({ useAppContext: () => ({}), showsVisibleWarning: () => true }));
vi.mock("@/lib/core", () => ({ appWindow: { setWindowHeight: (h: number) => setWindowHeight(h) } }));

const { useWindowResize } = await import("./useWindowResize");

/**
 * Returns once the hook's mutation observer has seen what changed: observers
 * are told in the order they were made, so one made after the hook's has been
 * told last.
 */
async function observed(change: () => void): Promise<void> {
  await act(
    () =>
      new Promise<void>((resolve) => {
        const last = new MutationObserver(() => {
          last.disconnect();
          resolve();
        });
        last.observe(document.body, { childList: true, subtree: true });
        change();
      }),
  );
}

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
    await observed(() => (layer ? layer.remove() : document.body.append(document.createElement("div"))));
    expect(setWindowHeight.mock.calls.map(([h]) => h)).toEqual(heights);
  });

  it("collapses on request unless a layer is open", async () => {
    const { result } = renderHook(() => useWindowResize());
    let layer: HTMLElement | null = null;
    await observed(() => (layer = addLayer()));
    await act(() => result.current.resizeWindow(false));
    expect(setWindowHeight).not.toHaveBeenCalled();
    await observed(() => layer?.remove());
    expect(setWindowHeight.mock.calls.map(([h]) => h)).toEqual([78]);
  });
});
