import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppProvider, DownloadProvider, ThemeProvider } from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";
import { windowLabel } from "@/lib/core";
import { relayConversationDeletions } from "@/lib/conversation-notices";
import { chooseInterface } from "./entry";
import { AppRoutes } from "./routes";
import { Overlay } from "./pages/capture/Overlay";
import "./index.css";

const ui = chooseInterface(windowLabel());
// Deletions made in the dashboard reach the overlay's ask flow as page events.
if (ui.kind === "app") relayConversationDeletions();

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
