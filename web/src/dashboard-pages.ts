// The dashboard window's layout and pages: one chunk that the bar never loads
// and the dashboard loads when it is first shown (routes.tsx).
export { DashboardLayout } from "./layouts/DashboardLayout";
export { Dashboard } from "./pages/chats/Dashboard";
export { View } from "./pages/chats/View";
export { Providers } from "./pages/providers";
export { ScreenshotSettings } from "./pages/screenshot";
export { AppSettings, Audio, Cloak, Responses } from "./pages/settings";
export { Setup } from "./pages/setup";
export { Shortcuts } from "./pages/shortcuts";
export { SystemPrompts } from "./pages/system-prompts/SystemPrompts";
export { VoiceToText } from "./pages/voice-to-text";
