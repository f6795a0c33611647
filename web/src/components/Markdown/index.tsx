// The app-wide Markdown renderer. The renderer and its heavy helpers (KaTeX,
// highlighting, diagrams) load on first use, so a window's first paint never
// waits for them; until then the text is shown as it is.
import { lazy, Suspense, useLayoutEffect, useState } from "react";
import type { GrowthLog } from "@/lib/markdown/growth";
import { cn } from "@/lib/utils";

type RendererModule = typeof import("./MarkdownRenderer");
/** The renderer once its module has loaded. */
let loaded: RendererModule | null = null;
const load = () =>
  import("./MarkdownRenderer").then((m) => {
    loaded = m;
    return m;
  });
const LazyRenderer = lazy(load);

export interface MarkdownProps {
  children: string;
  className?: string;
  /** False once the text is complete: it is then shown without waiting for the next render slot. */
  streaming?: boolean;
  /** How the text grew while it streamed: the renderer then reads only what was appended. */
  growth?: GrowthLog | null;
}

/** A text has been rendered: the renderer is in real use, and warming it up is moot. */
let used = false;

export function Markdown({ children, className, streaming, growth }: MarkdownProps) {
  useLayoutEffect(() => {
    used = true;
  }, []);
  // A renderer loaded beforehand renders at once: a text is not shown plain
  // first and laid out a second time when the renderer takes over. Each
  // instance keeps the renderer it started with.
  const [Renderer] = useState(() => loaded?.default ?? LazyRenderer);
  return (
    <Suspense fallback={<div className={cn("whitespace-pre-wrap break-words text-sm", className)}>{children}</div>}>
      <Renderer className={className} streaming={streaming} growth={growth}>
        {children}
      </Renderer>
    </Suspense>
  );
}

let warming: Promise<void> | null = null;

/**
 * Starts loading the renderer now (for example while a question is typed) and
 * then warms it up once (see warmUp), so the first answer does not pay for the
 * renderer's first use. Resolves when that is done.
 */
export function preloadMarkdown(): Promise<void> {
  return (warming ??= load().then(
    (m) => m.warmUp(() => used),
    (err) => {
      warming = null;
      console.error("Failed to load the Markdown renderer:", err);
    },
  ));
}
