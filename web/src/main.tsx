import { StrictMode, useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppProvider, DownloadProvider, ThemeProvider } from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";
import { windowLabel } from "@/lib/core";
import { relayConversationDeletions } from "@/lib/conversation-notices";
import { keepFirstFrame } from "@/lib/first-frame";
import { chooseInterface } from "./entry";
import { AppRoutes, BAR_PATHS, loadBar } from "./routes";
import { Overlay } from "./pages/capture/Overlay";
import "./index.css";

const ui = chooseInterface(windowLabel());
const root = document.getElementById("root")!;
const showsBar = ui.kind === "app" && BAR_PATHS.includes(window.location.pathname);
// Deletions made in the dashboard reach the overlay's ask flow as page events.
if (ui.kind === "app") relayConversationDeletions();

/** Keeps the bar's first frame for the next start (lib/first-frame); runs once, after the whole tree. */
function KeepFirstFrame() {
  useLayoutEffect(() => keepFirstFrame(window, root), []);
  return null;
}

const page = (
  <StrictMode>
    {ui.kind === "capture" ? (
      <Overlay monitorIndex={ui.monitorIndex} />
    ) : (
      <ThemeProvider>
        <AppProvider>
          <DownloadProvider>
            <BrowserRouter>
              <AppRoutes />
            </BrowserRouter>
            {ui.showDownloadToast ? <DownloadToast /> : null}
          </DownloadProvider>
        </AppProvider>
      </ThemeProvider>
    )}
    {showsBar ? <KeepFirstFrame /> : null}
  </StrictMode>
);

// The bar's first render shows the bar itself, not an empty suspense: its chunk
// is in before React starts (a failed load is shown by the route as usual).
const render = () => createRoot(root).render(page);
if (showsBar) loadBar().then(render, render);
else render();
