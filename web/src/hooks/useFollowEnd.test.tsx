import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { useFollowEnd } from "./useFollowEnd";

// The page's layout in small: a viewport 200 px high over content whose height
// the case sets, scrolling clamped to the content as a browser clamps it, a
// resize observer told of each change of the content's height, and frames
// drawn when the case says.
const VIEW_PX = 200;
let contentPx = 0;
let observed: { target: Element; notify: () => void }[] = [];
let frameCallbacks = new Map<number, FrameRequestCallback>();
let nextFrameId = 1;

/** The page draws a frame: the callbacks asked for before it run. */
function drawFrame() {
  const due = [...frameCallbacks.values()];
  frameCallbacks = new Map();
  for (const cb of due) cb(performance.now());
}

class FakeResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element) {
    observed.push({ target, notify: () => this.callback([], this as unknown as ResizeObserver) });
  }
  disconnect() {
    observed = [];
  }
  unobserve() {}
}

beforeEach(() => {
  contentPx = 0;
  observed = [];
  frameCallbacks = new Map();
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    frameCallbacks.set(nextFrameId, cb);
    return nextFrameId++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frameCallbacks.delete(id));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function Panel({ active }: { active: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  useFollowEnd(ref, active);
  return (
    <div ref={ref} data-testid="viewport">
      <div>answer</div>
    </div>
  );
}

function laidOut(viewport: HTMLElement) {
  let top = 0;
  Object.defineProperties(viewport, {
    clientHeight: { get: () => VIEW_PX },
    scrollHeight: { get: () => Math.max(contentPx, VIEW_PX) },
    scrollTop: {
      get: () => top,
      set: (v: number) => (top = Math.max(0, Math.min(v, Math.max(contentPx, VIEW_PX) - VIEW_PX))),
    },
  });
}

/** The content laid out at `px` high: the observer is told, as after a frame's layout. */
function layOut(px: number) {
  contentPx = px;
  for (const o of observed) o.notify();
}

/** The content laid out at `px` high, and the next frame drawn. */
function grow(px: number) {
  layOut(px);
  drawFrame();
}

/** The user scrolls to `top`: the browser moves the viewport and then tells its listeners. */
function userScrolls(viewport: HTMLElement, top: number) {
  viewport.scrollTop = top;
  viewport.dispatchEvent(new Event("scroll"));
}

describe("following an answer's end", () => {
  it("follows the laid-out height, stops while the user has scrolled up, and follows again at the end", () => {
    const view = render(<Panel active={false} />);
    const viewport = view.getByTestId("viewport");
    laidOut(viewport);
    view.rerender(<Panel active />);

    grow(1000);
    expect(viewport.scrollTop).toBe(800);
    // Its own scroll is told after the content grew again, before that was laid out: it still follows.
    contentPx = 1100;
    viewport.dispatchEvent(new Event("scroll"));
    grow(1200);
    expect(viewport.scrollTop).toBe(1000);

    userScrolls(viewport, 600);
    grow(1500);
    expect(viewport.scrollTop).toBe(600);

    userScrolls(viewport, 1300);
    grow(2000);
    expect(viewport.scrollTop).toBe(1800);
  });

  it("paints new content where it stands first and shows the end in the next frame, once per frame", () => {
    const view = render(<Panel active={false} />);
    const viewport = view.getByTestId("viewport");
    laidOut(viewport);
    view.rerender(<Panel active />);

    // The first burst: its frame shows its beginning.
    layOut(1000);
    expect(viewport.scrollTop).toBe(0);
    layOut(1400);
    expect(frameCallbacks.size).toBe(1);
    drawFrame();
    expect(viewport.scrollTop).toBe(1200);

    // The user scrolls up before the frame that would follow: it stays where the user left it.
    layOut(2000);
    userScrolls(viewport, 500);
    drawFrame();
    expect(viewport.scrollTop).toBe(500);
  });

  it("asks for no frame after it stops", () => {
    const view = render(<Panel active={false} />);
    const viewport = view.getByTestId("viewport");
    laidOut(viewport);
    view.rerender(<Panel active />);
    layOut(1000);
    view.rerender(<Panel active={false} />);
    expect(frameCallbacks.size).toBe(0);
  });

  it("leaves the scrolling alone while not active", () => {
    const view = render(<Panel active={false} />);
    const viewport = view.getByTestId("viewport");
    laidOut(viewport);
    view.rerender(<Panel active={false} />);
    grow(1000);
    expect(viewport.scrollTop).toBe(0);
  });
});
