// The local recogniser's card: choose, download, load and delete speech models.
import { useCallback, useEffect, useState } from "react";
import { Download, Headphones, Trash2 } from "lucide-react";
import {
  Badge,
  Button,
  Label,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Spinner,
} from "@/components/ui";
import { useDownload } from "@/contexts";
import { DeleteDialog } from "@/components/DeleteDialog";
import {
  deleteWhisperModel,
  getActiveWhisperModel,
  listWhisperModels,
  loadWhisperModel,
  useCompletedDownload,
  type SpeechModelInfo,
} from "./whisper-models";

export const LIST_AGAIN_AFTER_DOWNLOAD_MS = 1000;

export function LocalWhisperCard() {
  const { startDownload } = useDownload();
  const [models, setModels] = useState<SpeechModelInfo[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [active, setActive] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState(false);

  const loadList = useCallback(async () => {
    try {
      const list = await listWhisperModels();
      setModels(list);
      setChosen((c) => c ?? list[0]?.id ?? null);
    } catch (err) {
      console.error("Failed to load whisper models:", err);
    }
  }, []);

  useEffect(() => {
    void loadList();
    getActiveWhisperModel().then(setActive, (err) => console.error("Failed to get active model:", err));
  }, [loadList]);

  const completed = useCompletedDownload();
  useEffect(() => {
    if (completed) void loadList();
  }, [completed, loadList]);

  const entry = models.find((m) => m.id === chosen) ?? null;

  const choose = async (id: string) => {
    setChosen(id);
    const m = models.find((x) => x.id === id);
    if (!m?.is_downloaded || id === active) return;
    setBusy(true);
    try {
      await loadWhisperModel(id);
      setActive(id);
    } catch (err) {
      console.error("Auto-load failed:", err);
    } finally {
      setBusy(false);
    }
  };

  const download = () => {
    if (!entry) return;
    void startDownload({ modelId: entry.id, modelType: "whisper", modelName: entry.name || entry.id });
    setTimeout(() => void loadList(), LIST_AGAIN_AFTER_DOWNLOAD_MS);
  };

  const remove = async () => {
    if (!entry) return;
    setAsking(false);
    setBusy(true);
    try {
      await deleteWhisperModel(entry.id);
      setActive((a) => (a === entry.id ? null : a));
      await loadList();
    } catch (err) {
      console.error("Delete failed:", err);
    } finally {
      setBusy(false);
    }
  };

  const badge = busy ? (
    <Badge variant="secondary">
      <Spinner className="size-3" /> Loading
    </Badge>
  ) : entry && entry.id === active ? (
    <Badge className="bg-green-600">Active</Badge>
  ) : entry ? (
    <Badge variant={entry.is_downloaded ? "default" : "outline"}>
      {entry.is_downloaded ? "Downloaded" : "Not Downloaded"}
    </Badge>
  ) : null;

  return (
    <div className="flex flex-col gap-3 rounded-lg border p-3" data-provider="local-whisper">
      <div className="flex items-center gap-3">
        <Headphones className="size-4 text-muted-foreground" />
        <div className="flex flex-1 flex-col">
          <span className="text-sm font-medium">Local Whisper (STT)</span>
          <span className="text-xs text-muted-foreground">Offline speech-to-text running on your device</span>
        </div>
        {badge}
      </div>
      <div className="flex flex-col gap-1.5">
        <Label>Model</Label>
        <div className="flex items-center gap-2">
          <Select value={chosen ?? undefined} onValueChange={(v) => void choose(v)}>
            <SelectTrigger aria-label="Whisper model">
              <SelectValue placeholder="Select a whisper model" />
            </SelectTrigger>
            <SelectContent>
              {models.map((m) => (
                <SelectItem key={m.id} value={m.id}>
                  {m.name}{" "}
                  <span className="text-xs text-muted-foreground">
                    {m.size_label}
                    {m.is_downloaded ? " ✓" : ""}
                  </span>
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          {entry && !entry.is_downloaded ? (
            <Button variant="outline" size="sm" disabled={busy} onClick={download}>
              <Download /> Download
            </Button>
          ) : null}
          {entry?.is_downloaded ? (
            <Button variant="outline" size="sm" disabled={busy || entry.id === active} onClick={() => setAsking(true)}>
              <Trash2 /> Delete
            </Button>
          ) : null}
        </div>
        {entry ? <p className="text-xs text-muted-foreground">{entry.description}</p> : null}
        {busy ? (
          <p className="flex items-center gap-2 text-xs text-muted-foreground">
            <Spinner className="size-3" /> Loading model...
          </p>
        ) : null}
      </div>
      <DeleteDialog
        open={asking}
        title="Delete Model"
        text={`Are you sure you want to delete "${entry?.name ?? ""}"? This will free up ${entry?.size_label ?? ""} of disk space.`}
        onCancel={() => setAsking(false)}
        onDelete={() => void remove()}
      />
    </div>
  );
}
