// The app-wide Markdown renderer. The renderer and its heavy helpers (KaTeX,
// highlighting, diagrams) load on first use, so a window's first paint never
// waits for them; until then the text is shown as it is.
import { lazy, Suspense } from "react";
import { cn } from "@/lib/utils";

const MarkdownRenderer = lazy(() => import("./MarkdownRenderer"));

export interface MarkdownProps {
  children: string;
  className?: string;
  /** False once the text is complete: it is then shown without waiting for the next render slot. */
  streaming?: boolean;
}

export function Markdown({ children, className, streaming }: MarkdownProps) {
  return (
    <Suspense fallback={<div className={cn("whitespace-pre-wrap break-words text-sm", className)}>{children}</div>}>
      <MarkdownRenderer className={className} streaming={streaming}>
        {children}
      </MarkdownRenderer>
    </Suspense>
  );
}

let warming: Promise<void> | null = null;

/**
 * Starts loading the renderer now (for example while a question is typed) and
 * then formats a small sample once, so the first answer does not pay for the
 * renderer's first use.
 */
export function preloadMarkdown(): void {
  warming ??= import("./MarkdownRenderer").then(
    (m) => m.warmUp(),
    (err) => {
      warming = null;
      console.error("Failed to load the Markdown renderer:", err);
    },
  );
}
