import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BAR_FIRST_FRAME_KEY } from "@/config/constants";
import {
  BUILD_META,
  FIRST_FRAME_ATTRIBUTE,
  keepFirstFrame,
  SHOWN_MARK,
  showKeptFrame,
  startEntry,
} from "./first-frame";

const BAR = '<div class="bar"><button class="a"><svg></svg></button><input placeholder="Ask me anything..."></div>';

function setBuild(id: string | null) {
  document.head.querySelector(`meta[name="${BUILD_META}"]`)?.remove();
  if (id === null) return;
  const meta = document.createElement("meta");
  meta.name = BUILD_META;
  meta.content = id;
  document.head.append(meta);
}

function newRoot(html = "") {
  document.getElementById("root")?.remove();
  const root = document.createElement("div");
  root.id = "root";
  root.innerHTML = html;
  document.body.append(root);
  return root;
}

/** The page as the next start finds it: the root empty, the root element without theme. */
function restart() {
  document.documentElement.className = "";
  document.documentElement.removeAttribute("style");
  return newRoot();
}

beforeEach(() => {
  localStorage.clear();
  setBuild("b1");
  window.__ombrix = { label: "main" };
  localStorage.setItem("theme", "dark");
  document.documentElement.className = "dark";
  document.documentElement.setAttribute("style", "--opacity: 0.9;");
});

afterEach(() => {
  document.documentElement.className = "";
  document.documentElement.removeAttribute("style");
  delete window.__ombrix;
  performance.clearMarks();
  vi.unstubAllGlobals();
});

describe("the bar's kept first frame", () => {
  it("is shown at the next start from the same inputs: same markup and theme, inert and marked", () => {
    keepFirstFrame(window, newRoot(BAR));
    const root = restart();
    expect(showKeptFrame(window, root)).toBe(true);

    const shown = root.firstElementChild!;
    expect(shown.hasAttribute("inert")).toBe(true);
    expect(shown.hasAttribute(FIRST_FRAME_ATTRIBUTE)).toBe(true);
    shown.removeAttribute("inert");
    shown.removeAttribute(FIRST_FRAME_ATTRIBUTE);
    expect(root.innerHTML).toBe(BAR);
    expect(document.documentElement.className).toBe("dark");
    expect(document.documentElement.getAttribute("style")).toBe("--opacity: 0.9;");
    expect(performance.getEntriesByName(SHOWN_MARK)).toHaveLength(1);
  });

  it.each([
    ["a stored setting changed", () => localStorage.setItem("theme", "light")],
    ["a setting was added", () => localStorage.setItem("voice_to_text_config", "{}")],
    ["the build changed", () => setBuild("b2")],
    ["another window loads the page", () => (window.__ombrix = { label: "dashboard" })],
    [
      "the system colour scheme flipped",
      () => {
        vi.stubGlobal("matchMedia", (q: string) => ({ matches: q.includes("dark") }) as MediaQueryList);
      },
    ],
    ["the stored frame is not JSON", () => localStorage.setItem(BAR_FIRST_FRAME_KEY, "{")],
  ])("is not shown when %s", (_, change) => {
    keepFirstFrame(window, newRoot(BAR));
    change();
    const root = restart();
    expect(showKeptFrame(window, root)).toBe(false);
    expect(root.innerHTML).toBe("");
    expect(document.documentElement.className).toBe("");
    expect(performance.getEntriesByName(SHOWN_MARK)).toHaveLength(0);
  });

  it("is kept only by a named build, and written again only when it changed", () => {
    setBuild(null);
    keepFirstFrame(window, newRoot(BAR));
    expect(localStorage.getItem(BAR_FIRST_FRAME_KEY)).toBeNull();

    setBuild("b1");
    keepFirstFrame(window, newRoot(BAR));
    const kept = localStorage.getItem(BAR_FIRST_FRAME_KEY);
    expect(kept).not.toBeNull();
    // Keeping the frame is not itself a change of the inputs.
    const write = vi.spyOn(Storage.prototype, "setItem");
    keepFirstFrame(window, newRoot(BAR));
    expect(write).not.toHaveBeenCalled();
    expect(showKeptFrame(window, restart())).toBe(true);

    keepFirstFrame(window, newRoot(BAR.replace("Ask", "Type")));
    expect(write).toHaveBeenCalledTimes(1);
  });
});

describe("starting the page's entry module", () => {
  const ENTRY = "/assets/index-abc.js";
  const entries = () =>
    [...document.querySelectorAll<HTMLScriptElement>("script[type=module]")].map((s) => s.getAttribute("src"));
  let frames: FrameRequestCallback[];

  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  });
  afterEach(() => {
    document.querySelectorAll("script").forEach((s) => s.remove());
    vi.useRealTimers();
  });
  const paintFrame = () => frames.splice(0).forEach((cb) => cb(performance.now()));

  it("starts at once when no kept frame waits to be painted, or when the page is hidden", () => {
    startEntry(window, ENTRY, false);
    expect(entries()).toEqual([ENTRY]);

    document.querySelectorAll("script").forEach((s) => s.remove());
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    startEntry(window, ENTRY, true);
    expect(entries()).toEqual([ENTRY]);
  });

  it("after a kept frame, starts once that frame is painted, and only once", () => {
    startEntry(window, ENTRY, true);
    expect(entries()).toEqual([]);
    paintFrame();
    expect(entries()).toEqual([]); // the frame's own callbacks run before its paint
    vi.advanceTimersByTime(0);
    expect(entries()).toEqual([ENTRY]);
    vi.advanceTimersByTime(5000);
    expect(entries()).toEqual([ENTRY]);
  });

  it("starts even when no frame comes", () => {
    startEntry(window, ENTRY, true);
    vi.advanceTimersByTime(5000);
    expect(entries()).toEqual([ENTRY]);
    paintFrame();
    vi.advanceTimersByTime(0);
    expect(entries()).toEqual([ENTRY]);
  });
});
