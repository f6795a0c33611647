// Paths of the routed application: the overlay bar at "/" (the window "main"
// loads "/index.html"), the dashboard pages inside the dashboard layout. A path
// that matches none of them shows an empty window.
import { Route, Routes } from "react-router";
import { DashboardLayout } from "./layouts";
import { App } from "./pages/app/App";
import { Dashboard } from "./pages/chats/Dashboard";
import { View } from "./pages/chats/View";
import { Providers } from "./pages/providers";
import { ScreenshotSettings } from "./pages/screenshot";
import { AppSettings, Audio, Cloak, Responses } from "./pages/settings";
import { Setup } from "./pages/setup";
import { Shortcuts } from "./pages/shortcuts";
import { SystemPrompts } from "./pages/system-prompts/SystemPrompts";
import { VoiceToText } from "./pages/voice-to-text";

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<App />} />
      <Route path="/index.html" element={<App />} />
      <Route element={<DashboardLayout />}>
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
