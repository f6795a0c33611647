// The frame every dashboard page renders into: its header and one scrolling column.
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

export function PageLayout({
  title,
  description,
  rightSlot,
  allowBackButton = false,
  isMainTitle = true,
  children,
}: PageLayoutProps) {
  return (
    <div className="flex min-h-0 flex-col gap-4">
      <Header
        title={title}
        description={description}
        rightSlot={rightSlot}
        allowBackButton={allowBackButton}
        isMainTitle={isMainTitle}
        showBorder={isMainTitle}
      />
      <div data-page-scroll className="h-[calc(100vh-80px)] overflow-y-auto pb-8">
        <div className="flex flex-col gap-4">{children}</div>
      </div>
    </div>
  );
}
