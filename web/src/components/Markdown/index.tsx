// The app-wide Markdown renderer. The renderer and its heavy helpers (KaTeX,
// highlighting, diagrams) load on first use, so a window's first paint never
// waits for them; until then the text is shown as it is.
import { lazy, Suspense } from "react";
import { cn } from "@/lib/utils";

const MarkdownRenderer = lazy(() => import("./MarkdownRenderer"));

export interface MarkdownProps {
  children: string;
  className?: string;
}

export function Markdown({ children, className }: MarkdownProps) {
  return (
    <Suspense fallback={<div className={cn("whitespace-pre-wrap break-words text-sm", className)}>{children}</div>}>
      <MarkdownRenderer className={className}>{children}</MarkdownRenderer>
    </Suspense>
  );
}

/** Starts loading the renderer now (for example when a question is sent). */
export function preloadMarkdown(): void {
  void import("./MarkdownRenderer");
}
