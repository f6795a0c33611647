// The download record of the dashboard's toast and its rules, outside React:
// the dashboard's window follows the core's download events from its start,
// long before it renders its pages (a download may start from the overlay
// meanwhile), and hands the tracker to its provider when it is first shown.
import { listen, speechModels } from "@/lib/core";
import { errorText } from "@/lib/error-text";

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

export const TOAST_DISMISS_DELAY_MS = 3000;
export const DOWNLOAD_FAILED_MESSAGE = "Download failed. Please check your connection and try again.";

export interface DownloadTracker {
  current(): DownloadRecord | null;
  subscribe(onChange: () => void): () => void;
  /** Follows the core's download events until the answered function is called. */
  follow(): () => void;
  startDownload(model: { modelId: string; modelType: string; modelName: string }): Promise<void>;
  cancelDownload(): Promise<void>;
  dismissToast(): void;
}

export function createDownloadTracker(): DownloadTracker {
  let record: DownloadRecord | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const watchers = new Set<() => void>();

  const set = (next: DownloadRecord | null) => {
    if (next === record) return;
    record = next;
    watchers.forEach((w) => w());
  };
  const update = (f: (d: DownloadRecord) => DownloadRecord) => set(record ? f(record) : record);
  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const scheduleDismiss = () => {
    clearTimer();
    timer = setTimeout(() => {
      timer = null;
      if (record?.status !== "downloading") set(null);
    }, TOAST_DISMISS_DELAY_MS);
  };

  const handlers: [string, (payload: unknown) => void][] = [
    [
      "whisper-download-started",
      (id) =>
        set(
          record && record.modelId === id
            ? { ...record, status: "downloading", progress: 0, error: undefined }
            : { modelId: String(id), modelName: String(id), modelType: "whisper", progress: 0, status: "downloading" },
        ),
    ],
    [
      "whisper-download-progress",
      (payload) => {
        const progress = (payload as { progress?: unknown } | null)?.progress;
        if (typeof progress !== "number" || record?.status !== "downloading") return;
        update((d) => ({ ...d, progress: Math.round(progress) }));
      },
    ],
    [
      "whisper-download-completed",
      () => {
        update((d) => ({ ...d, status: "completed", progress: 100 }));
        scheduleDismiss();
      },
    ],
    [
      "whisper-download-cancelled",
      () => {
        update((d) => ({ ...d, status: "cancelled" }));
        scheduleDismiss();
      },
    ],
    [
      "whisper-download-failed",
      () => {
        update((d) => ({ ...d, status: "error", error: DOWNLOAD_FAILED_MESSAGE }));
        scheduleDismiss();
      },
    ],
  ];

  return {
    current: () => record,
    subscribe(onChange) {
      watchers.add(onChange);
      return () => watchers.delete(onChange);
    },
    follow() {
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
    },
    async startDownload(model) {
      set({ ...model, progress: 0, status: "downloading" });
      try {
        await speechModels.downloadModel(model.modelId);
        // The answer comes when the file is in place, also when it was there
        // already and no download event was sent at all.
        if (record?.modelId === model.modelId && record.status === "downloading") {
          update((d) => ({ ...d, status: "completed", progress: 100 }));
          scheduleDismiss();
        }
      } catch (err) {
        console.error("Failed to start download:", err);
        update((d) => ({ ...d, status: "error", error: errorText(err) }));
      }
    },
    async cancelDownload() {
      if (record?.status !== "downloading") return;
      update((d) => ({ ...d, status: "cancelled" }));
      try {
        await speechModels.cancelDownload();
      } catch (err) {
        console.error("Failed to cancel download:", err);
      }
    },
    dismissToast() {
      clearTimer();
      set(null);
    },
  };
}
