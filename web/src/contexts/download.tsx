// Follows a speech-model download for the toast of the dashboard.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { createDownloadTracker, type DownloadRecord, type DownloadTracker } from "./download-tracker";

export {
  createDownloadTracker,
  DOWNLOAD_FAILED_MESSAGE,
  TOAST_DISMISS_DELAY_MS,
  type DownloadRecord,
  type DownloadStatus,
  type DownloadTracker,
} from "./download-tracker";

export interface DownloadContextValue {
  activeDownload: DownloadRecord | null;
  startDownload: (model: { modelId: string; modelType: string; modelName: string }) => Promise<void>;
  cancelDownload: () => Promise<void>;
  dismissToast: () => void;
}

const DownloadContext = createContext<DownloadContextValue | null>(null);

/**
 * Provides the download record. Without `tracker` it follows the core's events
 * itself while mounted; a given tracker is already following them.
 */
export function DownloadProvider({ children, tracker }: { children: ReactNode; tracker?: DownloadTracker }) {
  const [own] = useState(() => (tracker ? null : createDownloadTracker()));
  const t = tracker ?? own!;
  useEffect(() => own?.follow(), [own]);
  const activeDownload = useSyncExternalStore(t.subscribe, t.current);
  const value = useMemo<DownloadContextValue>(
    () => ({
      activeDownload,
      startDownload: t.startDownload,
      cancelDownload: t.cancelDownload,
      dismissToast: t.dismissToast,
    }),
    [activeDownload, t],
  );
  return <DownloadContext.Provider value={value}>{children}</DownloadContext.Provider>;
}

export function useDownload(): DownloadContextValue {
  const value = useContext(DownloadContext);
  if (!value) throw new Error("useDownload must be used within a DownloadProvider");
  return value;
}
