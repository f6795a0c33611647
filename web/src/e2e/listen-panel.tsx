// Test builds only: shows listen mode's panel on the probe page as the
// system-audio panel frames it, inside the app-wide providers.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { AppProvider, ThemeProvider } from "@/contexts";
import { ListenPanel } from "@/pages/app/components/listen";
import "@/index.css";

let root: Root | null = null;

export function mountListenPanel(): void {
  unmountListenPanel();
  const host = document.createElement("div");
  host.id = "listen-panel-host";
  document.body.appendChild(host);
  root = createRoot(host);
  root.render(
    <StrictMode>
      <ThemeProvider>
        <AppProvider>
          <div className="glass h-screen overflow-y-auto rounded-md border bg-popover p-3 text-popover-foreground shadow-md">
            <ListenPanel />
          </div>
        </AppProvider>
      </ThemeProvider>
    </StrictMode>,
  );
}

export function unmountListenPanel(): void {
  root?.unmount();
  root = null;
  document.getElementById("listen-panel-host")?.remove();
}
