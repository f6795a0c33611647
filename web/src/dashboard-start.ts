// The dashboard's window while it is hidden. It is created hidden at start and
// renders nothing until it is first shown, so until then it loads neither React
// nor its pages. What must go on meanwhile runs here without them: the
// application context's start-up (the window settings sent to the core and
// sent again when the other window changes them, the first-start set-up), and
// the download tracker following the core's events for the toast, which the
// page's provider takes over when the window is shown.
import { STORAGE_KEYS } from "@/config/constants";
import { createDownloadTracker, type DownloadTracker } from "@/contexts/download-tracker";
import { runFirstStart, sendWindowSettings } from "@/contexts/window-start";
import { getCustomizableState } from "@/lib/storage/customizable";

export interface HiddenStart {
  /** Follows the core's download events for the page's life. */
  downloads: DownloadTracker;
  /** Ends the work that the page's providers take over. */
  stop(): void;
}

export function startHidden(label: string, win: Window = window): HiddenStart {
  const downloads = createDownloadTracker();
  downloads.follow();
  const first = getCustomizableState();
  let sent = JSON.stringify(first);
  sendWindowSettings(first);
  runFirstStart(label);
  const onStorage = (e: StorageEvent) => {
    if (e.key !== STORAGE_KEYS.CUSTOMIZABLE) return;
    const now = getCustomizableState();
    if (JSON.stringify(now) === sent) return;
    sent = JSON.stringify(now);
    sendWindowSettings(now);
  };
  win.addEventListener("storage", onStorage);
  return { downloads, stop: () => win.removeEventListener("storage", onStorage) };
}

/** Resolves once the document's window is on screen (at once when it is). */
export function whenShown(doc: Document = document): Promise<void> {
  return new Promise((resolve) => {
    if (doc.visibilityState !== "hidden") return resolve();
    const onChange = () => {
      if (doc.visibilityState === "hidden") return;
      doc.removeEventListener("visibilitychange", onChange);
      resolve();
    };
    doc.addEventListener("visibilitychange", onChange);
  });
}
