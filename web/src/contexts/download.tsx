// Follows a speech-model download for the toast of the dashboard.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { invoke, listen } from "@/lib/core";

export type DownloadStatus = "downloading" | "completed" | "cancelled" | "error";

export interface DownloadRecord {
  modelId: string;
  modelType: string;
  modelName: string;
  /** Whole percent 0 to 100. */
  progress: number;
  status: DownloadStatus;
  error?: string;
}

export interface DownloadContextValue {
  activeDownload: DownloadRecord | null;
  startDownload: (model: { modelId: string; modelType: string; modelName: string }) => Promise<void>;
  cancelDownload: () => Promise<void>;
  dismissToast: () => void;
}

export const TOAST_DISMISS_DELAY_MS = 3000;
export const DOWNLOAD_FAILED_MESSAGE = "Download failed. Please check your connection and try again.";

const DownloadContext = createContext<DownloadContextValue | null>(null);

function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === "string" ? err : String(err);
}

export function DownloadProvider({ children }: { children: ReactNode }) {
  const [activeDownload, setActiveDownload] = useState<DownloadRecord | null>(null);
  const current = useRef<DownloadRecord | null>(null);
  current.current = activeDownload;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clearTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const scheduleDismiss = useCallback(() => {
    clearTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      setActiveDownload((d) => (d && d.status === "downloading" ? d : null));
    }, TOAST_DISMISS_DELAY_MS);
  }, []);

  useEffect(() => {
    const handlers: [string, (payload: unknown) => void][] = [
      [
        "whisper-download-started",
        (id) =>
          setActiveDownload((d) =>
            d && d.modelId === id
              ? { ...d, status: "downloading", progress: 0, error: undefined }
              : { modelId: String(id), modelName: String(id), modelType: "whisper", progress: 0, status: "downloading" },
          ),
      ],
      [
        "whisper-download-progress",
        (payload) => {
          const progress = (payload as { progress?: unknown } | null)?.progress;
          if (typeof progress !== "number") return;
          setActiveDownload((d) => (d && d.status === "downloading" ? { ...d, progress: Math.round(progress) } : d));
        },
      ],
      [
        "whisper-download-completed",
        () => {
          setActiveDownload((d) => (d ? { ...d, status: "completed", progress: 100 } : d));
          scheduleDismiss();
        },
      ],
      [
        "whisper-download-cancelled",
        () => {
          setActiveDownload((d) => (d ? { ...d, status: "cancelled" } : d));
          scheduleDismiss();
        },
      ],
      [
        "whisper-download-failed",
        () => {
          setActiveDownload((d) => (d ? { ...d, status: "error", error: DOWNLOAD_FAILED_MESSAGE } : d));
          scheduleDismiss();
        },
      ],
    ];
    let active = true;
    const stops: (() => void)[] = [];
    for (const [name, handler] of handlers) {
      listen(name, handler).then(
        (stop) => (active ? stops.push(stop) : stop()),
        (err) => console.error(`Failed to listen to ${name}:`, err),
      );
    }
    return () => {
      active = false;
      stops.forEach((stop) => stop());
      clearTimer();
    };
  }, [scheduleDismiss]);

  const startDownload = useCallback(async (model: { modelId: string; modelType: string; modelName: string }) => {
    setActiveDownload({ ...model, progress: 0, status: "downloading" });
    try {
      await invoke("whisper_download_model", { modelId: model.modelId });
    } catch (err) {
      console.error("Failed to start download:", err);
      setActiveDownload((d) => (d ? { ...d, status: "error", error: errorText(err) } : d));
    }
  }, []);

  const cancelDownload = useCallback(async () => {
    if (current.current?.status !== "downloading") return;
    setActiveDownload((d) => (d ? { ...d, status: "cancelled" } : d));
    try {
      await invoke("whisper_cancel_download");
    } catch (err) {
      console.error("Failed to cancel download:", err);
    }
  }, []);

  const dismissToast = useCallback(() => {
    clearTimer();
    setActiveDownload(null);
  }, []);

  return (
    <DownloadContext.Provider value={{ activeDownload, startDownload, cancelDownload, dismissToast }}>
      {children}
    </DownloadContext.Provider>
  );
}

export function useDownload(): DownloadContextValue {
  const value = useContext(DownloadContext);
  if (!value) throw new Error("useDownload must be used within a DownloadProvider");
  return value;
}
