// The overlay bar's first frame, painted before the front end's code has loaded.
//
// The bar's first render depends on the build, the window, the stored settings
// (local storage) and the system's colour scheme, nothing else. Right after
// that render the page keeps the frame (the markup and the root element's
// theme class and style) with a fingerprint of those inputs. At the next start
// a small script inlined into index.html (src/boot/first-frame.ts) puts the
// kept frame into the page while the HTML is still being parsed, when the
// inputs are the same, so WebKit paints the bar without waiting for the
// modules. React's first render then replaces it with the same markup. The
// kept frame takes no input until then (inert).
//
// The same script starts the page's entry module (startEntry). Evaluating the
// entry's module graph takes the page's thread for a while, and WebKit would
// paint nothing meanwhile: after a kept frame the entry starts only once that
// frame has been painted.
import { BAR_FIRST_FRAME_KEY } from "@/config/constants";

/** Marks the elements of a kept frame while they are shown. */
export const FIRST_FRAME_ATTRIBUTE = "data-first-frame";
/** The performance mark set when a kept frame is shown. */
export const SHOWN_MARK = "ombrix:first-frame-shown";
/** index.html's meta element naming the build (the bundle's file names, hashed). */
export const BUILD_META = "ombrix-build";
const DARK_QUERY = "(prefers-color-scheme: dark)";

interface KeptFrame {
  fingerprint: string;
  html: string;
  className: string;
  style: string;
}

/** A digest of everything the bar's first render reads. */
export function fingerprint(win: Window): string {
  const storage = win.localStorage;
  const entries: [string, string | null][] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key !== null && key !== BAR_FIRST_FRAME_KEY) entries.push([key, storage.getItem(key)]);
  }
  entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  const build = win.document.querySelector<HTMLMetaElement>(`meta[name="${BUILD_META}"]`)?.content ?? null;
  const dark = typeof win.matchMedia === "function" && win.matchMedia(DARK_QUERY).matches;
  return digest(
    JSON.stringify({ build, label: win.__ombrix?.label ?? null, path: win.location.pathname, dark, entries }),
  );
}

/** A short digest of `text` (two 32-bit FNV-1a style lanes), so the kept frame holds no copy of the stored settings. */
function digest(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x01000193 ^ text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995);
    b ^= b >>> 15;
  }
  return (a >>> 0).toString(16).padStart(8, "0") + (b >>> 0).toString(16).padStart(8, "0");
}

/**
 * Keeps the frame `root` shows now; called right after the bar's first render.
 * A build without a name (the development server) keeps nothing.
 */
export function keepFirstFrame(win: Window, root: Element): void {
  try {
    if (!win.document.querySelector(`meta[name="${BUILD_META}"]`)) return;
    const html = win.document.documentElement;
    const frame: KeptFrame = {
      fingerprint: fingerprint(win),
      html: root.innerHTML,
      className: html.className,
      style: html.getAttribute("style") ?? "",
    };
    const text = JSON.stringify(frame);
    if (win.localStorage.getItem(BAR_FIRST_FRAME_KEY) !== text) win.localStorage.setItem(BAR_FIRST_FRAME_KEY, text);
  } catch (err) {
    console.debug("The bar's first frame was not kept:", err);
  }
}

/** Shows the kept frame in `root` when it was made from the same inputs; answers whether it did. */
export function showKeptFrame(win: Window, root: Element): boolean {
  try {
    const text = win.localStorage.getItem(BAR_FIRST_FRAME_KEY);
    if (text === null || !win.document.querySelector(`meta[name="${BUILD_META}"]`)) return false;
    const frame = JSON.parse(text) as Partial<KeptFrame>;
    if (typeof frame.html !== "string" || frame.fingerprint !== fingerprint(win)) return false;
    const html = win.document.documentElement;
    html.className = frame.className ?? "";
    if (frame.style) html.setAttribute("style", frame.style);
    root.innerHTML = frame.html;
    for (const el of root.children) {
      el.setAttribute("inert", "");
      el.setAttribute(FIRST_FRAME_ATTRIBUTE, "");
    }
    win.performance.mark(SHOWN_MARK);
    return true;
  } catch (err) {
    console.debug("The bar's kept first frame was not shown:", err);
    return false;
  }
}

/** The boot script's attribute naming the page's entry module. */
export const ENTRY_ATTRIBUTE = "data-entry";
/** Starts the entry even when no frame comes (a window hidden before its first frame). */
const PAINT_WAIT_LIMIT_MS = 1000;

/**
 * Starts the entry module `src`, once: at once, or, when `afterPaint`, right
 * after the page's next frame has been painted (a hidden page paints none: it
 * starts at once; a page hidden before its frame starts after the limit).
 */
export function startEntry(win: Window, src: string, afterPaint: boolean): void {
  const doc = win.document;
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    const script = doc.createElement("script");
    script.type = "module";
    script.crossOrigin = "";
    script.src = src;
    doc.body.append(script);
  };
  if (!afterPaint || doc.visibilityState === "hidden") {
    start();
    return;
  }
  // A frame's callbacks run right before it is painted; a task queued there runs after.
  win.requestAnimationFrame(() => win.setTimeout(start, 0));
  win.setTimeout(start, PAINT_WAIT_LIMIT_MS);
}
