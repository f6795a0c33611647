// Paths of the routed application: the overlay bar at "/" (the window "main"
// loads "/index.html"), the dashboard pages inside the dashboard layout. A path
// that matches none of them shows an empty window.
//
// The bar and the dashboard each come in a chunk of their own, so that a
// window evaluates only the code of what it shows. The bar's own window shows
// the bar without these routes (mount.tsx), so it loads no router. The dashboard's window is
// created hidden at start and renders these routes only once it is shown
// (main.tsx); a dashboard page loaded while hidden still waits for that.
import { Suspense, useEffect, useState, type ComponentType } from "react";
import { BrowserRouter, Route, Routes } from "react-router";
import { deferred } from "@/lib/deferred";
import { Bar, loadBar } from "./bar";
import { BAR_PATHS } from "./entry";

type DashboardPages = typeof import("./dashboard-pages");
type PageName = {
  [K in keyof DashboardPages]: DashboardPages[K] extends ComponentType ? K : never;
}[keyof DashboardPages];

let pages: DashboardPages | undefined;

export { BAR_PATHS, loadBar };

/** Loads the dashboard's chunk; later renders of its pages then need no suspense. */
export function loadDashboardPages(): Promise<DashboardPages> {
  return import("./dashboard-pages").then((m) => (pages = m));
}

const dashboardPage = (name: PageName) =>
  deferred(
    loadDashboardPages,
    () => pages,
    (m) => m[name] as ComponentType,
  );

const DashboardLayout = dashboardPage("DashboardLayout");
const Setup = dashboardPage("Setup");
const Dashboard = dashboardPage("Dashboard");
const View = dashboardPage("View");
const SystemPrompts = dashboardPage("SystemPrompts");
const ScreenshotSettings = dashboardPage("ScreenshotSettings");
const Shortcuts = dashboardPage("Shortcuts");
const AppSettings = dashboardPage("AppSettings");
const Providers = dashboardPage("Providers");
const Audio = dashboardPage("Audio");
const Responses = dashboardPage("Responses");
const VoiceToText = dashboardPage("VoiceToText");
const Cloak = dashboardPage("Cloak");

/** True from the first moment the page's window is on screen. */
function useShownOnce(): boolean {
  const visible = () => document.visibilityState !== "hidden";
  const [shown, setShown] = useState(visible);
  useEffect(() => {
    if (shown) return;
    const onChange = () => {
      if (visible()) setShown(true);
    };
    document.addEventListener("visibilitychange", onChange);
    onChange();
    return () => document.removeEventListener("visibilitychange", onChange);
  }, [shown]);
  return shown;
}

function DashboardShell() {
  const shown = useShownOnce();
  if (!shown) return null;
  return (
    <Suspense fallback={null}>
      <DashboardLayout />
    </Suspense>
  );
}

export function AppRoutes() {
  return (
    <Routes>
      {BAR_PATHS.map((path) => (
        <Route key={path} path={path} element={<Bar />} />
      ))}
      <Route element={<DashboardShell />}>
        <Route path="/dashboard" element={<Setup />} />
        <Route path="/chats" element={<Dashboard />} />
        <Route path="/chats/view/:conversationId" element={<View />} />
        <Route path="/system-prompts" element={<SystemPrompts />} />
        <Route path="/screenshot" element={<ScreenshotSettings />} />
        <Route path="/shortcuts" element={<Shortcuts />} />
        <Route path="/settings" element={<AppSettings />} />
        <Route path="/providers" element={<Providers />} />
        <Route path="/audio" element={<Audio />} />
        <Route path="/responses" element={<Responses />} />
        <Route path="/voice-to-text" element={<VoiceToText />} />
        <Route path="/cloak" element={<Cloak />} />
      </Route>
    </Routes>
  );
}

/** The routes in the page's own history: what a window other than the bar's shows. */
export function RoutedPages() {
  return (
    <BrowserRouter>
      <AppRoutes />
    </BrowserRouter>
  );
}
