import { useCallback, useEffect, useState } from "react";
import { Headphones, RefreshCw } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { useChosenAudioDevices } from "@/hooks/useChosenAudioDevices";
import { speaker, type AudioDevice } from "@/lib/core";
import type { AudioDeviceChoice } from "@/lib/storage";
import { cn } from "@/lib/utils";

const label = (d: AudioDevice) => `${d.name}${d.is_default ? " (Default)" : ""}`;

/** True for a choice that names a device of its own (not "the default"). */
const namesDevice = (choice: AudioDeviceChoice) => choice.id !== "" && choice.id !== "default";

/**
 * The output device the assistant captures: the core's devices by their
 * descriptions, the default marked. A chosen device that is gone falls back to
 * the default, and a note says so.
 */
export function OutputDeviceChoice({ disabled = false }: { disabled?: boolean }) {
  const { chosen: chosenDevices, latest: selection, choose: chooseDevices } = useChosenAudioDevices();
  const [devices, setDevices] = useState<AudioDevice[]>([]);
  const [loading, setLoading] = useState(false);
  const [note, setNote] = useState("");

  const choose = useCallback(
    (output: AudioDeviceChoice) => chooseDevices({ ...selection.current, output }),
    [selection, chooseDevices],
  );

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const list = (await speaker.getOutputDevices()).map(({ id, name, is_default }) => ({ id, name, is_default }));
      setDevices(list);
      const current = selection.current.output;
      if (namesDevice(current) && !list.some((d) => d.id === current.id)) {
        const fallback = list.find((d) => d.is_default);
        choose(fallback ? { id: fallback.id, name: fallback.name } : { id: "", name: "" });
        setNote(
          `"${current.name || current.id}" is no longer available. Using the default output device` +
            (fallback ? ` (${fallback.name}).` : "."),
        );
      }
    } catch (err) {
      console.error("Error loading audio devices:", err);
    } finally {
      setLoading(false);
    }
  }, [choose, selection]);

  useEffect(() => {
    void load();
  }, [load]);

  const chosen = chosenDevices.output;
  const shown =
    devices.find((d) => d.id === chosen.id) ?? (namesDevice(chosen) ? undefined : devices.find((d) => d.is_default));

  return (
    <div data-testid="output-device" className="flex flex-col gap-1">
      <div className="flex items-center gap-1.5">
        <Select
          value={shown?.id ?? ""}
          disabled={disabled || loading || devices.length === 0}
          onOpenChange={(open) => {
            if (open) void load();
          }}
          onValueChange={(id) => {
            const device = devices.find((d) => d.id === id);
            if (!device) return;
            setNote("");
            choose({ id: device.id, name: device.name });
          }}
        >
          <SelectTrigger aria-label="Output device" className="h-8 min-w-0 flex-1 text-xs">
            <Headphones className="size-3.5" />
            <span className="min-w-0 flex-1 text-left">
              <SelectValue placeholder={loading ? "Loading output devices..." : "No output devices found"}>
                {shown ? label(shown) : undefined}
              </SelectValue>
            </span>
          </SelectTrigger>
          <SelectContent>
            {devices.map((d) => (
              <SelectItem key={d.id} value={d.id} className="text-xs">
                {label(d)}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label="Refresh output device list"
          title="Refresh output device list"
          disabled={loading}
          onClick={() => void load()}
        >
          <RefreshCw className={cn("size-3.5", loading && "animate-spin")} />
        </Button>
      </div>
      {note ? (
        <p role="note" className="text-[11px] text-amber-600 dark:text-amber-400">
          {note}
        </p>
      ) : null}
    </div>
  );
}
