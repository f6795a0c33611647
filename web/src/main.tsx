import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppProvider, DownloadProvider, ThemeProvider } from "@/contexts";
import { DownloadToast } from "@/components/DownloadToast";
import { windowLabel } from "@/lib/core";
import { chooseInterface } from "./entry";
import { AppRoutes } from "./routes";
import { SelectionLayer } from "./pages/capture/SelectionLayer";
import "./index.css";

const ui = chooseInterface(windowLabel());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    {ui.kind === "capture" ? (
      <SelectionLayer monitorIndex={ui.monitorIndex} />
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
