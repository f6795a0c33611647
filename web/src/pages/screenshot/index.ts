export { Settings as ScreenshotSettings } from "./Settings";
export { ScreenshotConfigs } from "./ScreenshotConfigs";
