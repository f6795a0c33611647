import { AlertCircle, Ban, CheckCircle2, Download, Loader2, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Progress } from "@/components/ui/progress";
import { useDownload } from "@/contexts";
import { cn } from "@/lib/utils";

/** The status line, icon and colour of a download. */
export function formatStatus(status: string, progress: number) {
  switch (status) {
    case "downloading":
      return { text: `Downloading... ${progress}%`, Icon: Loader2, tone: "", spin: true };
    case "completed":
      return { text: "Download complete", Icon: CheckCircle2, tone: "text-success", spin: false };
    case "cancelled":
      return { text: "Download cancelled", Icon: Ban, tone: "text-muted-foreground", spin: false };
    case "error":
      return { text: "Download failed", Icon: AlertCircle, tone: "text-destructive", spin: false };
    default:
      return { text: "Preparing download...", Icon: Download, tone: "text-muted-foreground", spin: false };
  }
}

/** The speech-model download card at the bottom-right corner of the dashboard. */
export function DownloadToast() {
  const { activeDownload, cancelDownload, dismissToast } = useDownload();
  if (!activeDownload) return null;
  const { status, progress, modelName, error } = activeDownload;
  const { text, Icon, tone, spin } = formatStatus(status, progress);
  const downloading = status === "downloading";
  return (
    <div role="status" className="fixed bottom-4 right-4 z-[100] w-80 rounded-lg border bg-background p-3 shadow-lg">
      <div className="flex items-start gap-3">
        <Icon className={cn("mt-0.5 size-5 shrink-0", tone, spin && "animate-spin")} />
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium">{modelName}</div>
          <div className={cn("text-xs", tone || "text-foreground")}>{text}</div>
        </div>
        <Button
          variant="ghost"
          size="icon-xs"
          aria-label={downloading ? "Cancel download" : "Dismiss"}
          onClick={() => (downloading ? void cancelDownload() : dismissToast())}
        >
          <X />
        </Button>
      </div>
      {downloading ? <Progress className="mt-2" value={progress} /> : null}
      {status === "error" && error ? <div className="mt-2 text-xs text-destructive">{error}</div> : null}
    </div>
  );
}
