export {
  ThemeProvider,
  useTheme,
  useIsDark,
  transparencyStyle,
  DEFAULT_TRANSPARENCY,
  type Theme,
  type ThemeContextValue,
} from "./theme";
export { AppProvider, useAppContext, showsVisibleWarning, type AppContextValue } from "./app";
export {
  DownloadProvider,
  useDownload,
  TOAST_DISMISS_DELAY_MS,
  DOWNLOAD_FAILED_MESSAGE,
  type DownloadRecord,
  type DownloadStatus,
  type DownloadContextValue,
} from "./download";
export { applyCursorType } from "./cursor";
