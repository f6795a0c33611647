// The dashboard window: drag strip, sidebar and the page of the current route.
import type { MouseEvent } from "react";
import { ErrorBoundary } from "react-error-boundary";
import { Outlet } from "react-router";
import { startDragging } from "@/lib/core";
import { DRAG_REGION_ATTRIBUTE } from "@/hooks/useWindowResize";
import { ErrorLayout } from "./ErrorLayout";
import { Sidebar } from "./sidebar/Sidebar";

function DragStrip() {
  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    startDragging().catch((err) => console.error("Failed to start dragging:", err));
  };
  return (
    <div
      aria-hidden
      {...{ [DRAG_REGION_ATTRIBUTE]: "" }}
      className="fixed inset-x-0 top-0 z-40 h-10"
      onMouseDown={onMouseDown}
    />
  );
}

export function DashboardLayout() {
  return (
    <ErrorBoundary fallback={<ErrorLayout />}>
      <div data-testid="dashboard" className="flex h-screen w-full overflow-clip bg-background text-foreground">
        <DragStrip />
        <div className="flex h-full pt-10">
          <Sidebar />
        </div>
        <main className="h-full min-w-0 flex-1 overflow-clip px-8 pt-10">
          <Outlet />
        </main>
      </div>
    </ErrorBoundary>
  );
}
