export { ListenPanel } from "./ListenPanel";
export { ListenSettings, type ListenSettingsProps } from "./ListenSettings";
