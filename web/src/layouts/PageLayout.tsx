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

/** Scrolls the page's column to its end (never the window or the layout around it). */
export function scrollPageToEnd(inside: Element | null) {
  const column = inside?.closest("[data-page-scroll]");
  column?.scrollTo?.({ top: column.scrollHeight, behavior: "smooth" });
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
        showBorder={isMainTitle}
      />
      <div data-page-scroll className="min-h-0 flex-1 overflow-y-auto pb-6">
        <div className="flex flex-col gap-4">{children}</div>
      </div>
    </div>
  );
}
