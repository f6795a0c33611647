import { StrictMode, useLayoutEffect, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { AppProvider, DownloadProvider, ThemeProvider } from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";
import type { DownloadTracker } from "@/contexts/download-tracker";
import { relayConversationDeletions } from "@/lib/conversation-notices";
import { keepFirstFrame } from "@/lib/first-frame";
import type { WindowInterface } from "./entry";
import { Bar, loadBar } from "./bar";
import { Overlay } from "./pages/capture/Overlay";

/** Keeps the bar's first frame for the next start (lib/first-frame); runs once, after the whole tree. */
function KeepFirstFrame({ root }: { root: Element }) {
  useLayoutEffect(() => keepFirstFrame(window, root), [root]);
  return null;
}

/**
 * Renders the window's interface into the page's root element. `downloads`, when
 * given, is the tracker that has followed the core's download events so far.
 */
export function mount(ui: WindowInterface, showsBar: boolean, downloads?: DownloadTracker): void {
  const root = document.getElementById("root")!;
  // Deletions made in the dashboard reach the overlay's ask flow as page events.
  if (ui.kind === "app") relayConversationDeletions();

  const page = (content: ReactNode) => (
    <StrictMode>
      {ui.kind === "capture" ? (
        <Overlay monitorIndex={ui.monitorIndex} />
      ) : (
        <ThemeProvider>
          <AppProvider>
            <DownloadProvider tracker={downloads}>
              {content}
              {ui.showDownloadToast ? <DownloadToast /> : null}
            </DownloadProvider>
          </AppProvider>
        </ThemeProvider>
      )}
      {showsBar ? <KeepFirstFrame root={root} /> : null}
    </StrictMode>
  );
  const render = (content: ReactNode = null) => createRoot(root).render(page(content));

  // The bar's first render shows the bar itself, not an empty suspense: its chunk
  // is in before React starts (a failed load is shown by the bar as usual). The
  // bar's window needs no router; the other windows' routes come in their own chunk.
  if (ui.kind === "capture") render();
  else if (showsBar) {
    const bar = () => render(<Bar />);
    loadBar().then(bar, bar);
  } else {
    void import("./routes").then((m) => render(<m.RoutedPages />));
  }
}
