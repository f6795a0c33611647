// The dashboard window: drag strip, sidebar and the page of the current route.
// The strip lies over the top of the sidebar and the page, so no empty band
// sits above their headings; the controls that reach into it (the sidebar's
// header, a page header's buttons) are raised above it with DRAG_STRIP_CLEAR.
import type { MouseEvent } from "react";
import { ErrorBoundary } from "react-error-boundary";
import { Outlet } from "react-router";
import { startDragging } from "@/lib/core";
import { DRAG_REGION_ATTRIBUTE } from "@/hooks/useWindowResize";
import { DRAG_STRIP_HEIGHT } from "./drag-strip";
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
      className="fixed inset-x-0 top-0 z-40"
      style={{ height: DRAG_STRIP_HEIGHT }}
      onMouseDown={onMouseDown}
    />
  );
}

export function DashboardLayout() {
  return (
    <ErrorBoundary fallback={<ErrorLayout />}>
      <div data-testid="dashboard" className="flex h-screen w-full overflow-clip bg-background text-foreground">
        <DragStrip />
        <div className="flex h-full pt-3">
          <Sidebar />
        </div>
        <main className="h-full min-w-0 flex-1 overflow-clip px-8 pt-3">
          <Outlet />
        </main>
      </div>
    </ErrorBoundary>
  );
}
