// The frame every dashboard page renders into: its header and one scrolling
// column that fills the rest of the window.
import type { ReactNode } from "react";
import { Header } from "@/components/Header";

interface PageLayoutProps {
  title: ReactNode;
  description: ReactNode;
  rightSlot?: ReactNode;
  allowBackButton?: boolean;
  isMainTitle?: boolean;
  children?: ReactNode;
}

/** How long a page that was scrolled to its end follows content that is still being laid out. */
export const FOLLOW_LATE_LAYOUT_MS = 1500;

/**
 * Scrolls the page's column to its end (never the window or the layout
 * around it). With `follow`, the column keeps to its end for a short while
 * as its content grows: Markdown and images are laid out after they arrive.
 */
export function scrollPageToEnd(inside: Element | null, { follow = false }: { follow?: boolean } = {}) {
  const column = inside?.closest("[data-page-scroll]");
  if (!column) return;
  const toEnd = () => column.scrollTo?.({ top: column.scrollHeight, behavior: "smooth" });
  toEnd();
  const content = column.firstElementChild;
  if (!follow || !content || typeof ResizeObserver === "undefined") return;
  const observer = new ResizeObserver(toEnd);
  observer.observe(content);
  window.setTimeout(() => observer.disconnect(), FOLLOW_LATE_LAYOUT_MS);
}

export function PageLayout({
  title,
  description,
  rightSlot,
  allowBackButton = false,
  isMainTitle = true,
  children,
}: PageLayoutProps) {
  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <Header
        title={title}
        description={description}
        rightSlot={rightSlot}
        allowBackButton={allowBackButton}
        isMainTitle={isMainTitle}
        titleClassName={isMainTitle ? "text-xl" : "text-base"}
        showBorder
      />
      {/* The column reaches into the window's side margins, so the scroll bar
          sits beside the content instead of over it and focus rings of cards at
          its edges are not cut off. */}
      <div data-page-scroll className="-ml-1 -mr-4 -mt-1 min-h-0 flex-1 overflow-y-auto pb-6 pl-1 pr-4 pt-1">
        <div className="flex flex-col gap-4">{children}</div>
      </div>
    </div>
  );
}
