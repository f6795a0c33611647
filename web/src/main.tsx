import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppProvider, DownloadProvider, ThemeProvider } from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";
import { windowLabel } from "@/lib/core";
import { relayConversationDeletions } from "@/lib/conversation-notices";
import { chooseInterface } from "./entry";
import { AppRoutes, BAR_PATHS, loadBar } from "./routes";
import { Overlay } from "./pages/capture/Overlay";
import "./index.css";

const ui = chooseInterface(windowLabel());
// Deletions made in the dashboard reach the overlay's ask flow as page events.
if (ui.kind === "app") relayConversationDeletions();
// The bar's chunk is fetched while React starts rather than when its route first renders.
if (ui.kind === "app" && BAR_PATHS.includes(window.location.pathname)) void loadBar();

createRoot(document.getElementById("root")!).render(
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
  </StrictMode>,
);
