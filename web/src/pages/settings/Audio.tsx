// The dashboard page "/audio": microphone and output device for capture.
import { useCallback, useEffect, useRef, useState, type ComponentType } from "react";
import { Headphones, Mic, RefreshCw } from "lucide-react";
import { Header } from "@/components/Header";
import { Button, Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui";
import { useChosenAudioDevices } from "@/hooks/useChosenAudioDevices";
import { PageLayout } from "@/layouts";
import { speaker } from "@/lib/core";
import { getPlatform, type Platform } from "@/lib/database";
import type { AudioDeviceChoice } from "@/lib/storage";
import { cn } from "@/lib/utils";

export interface AudioDevice {
  id: string;
  name: string;
  is_default: boolean;
}

export const SUCCESS_NOTE_MS = 3000;

const OS_INSTRUCTIONS: Record<Platform, { mic: string; audio: string }> = {
  macos: { mic: "System Preferences → Sound → Input", audio: "System Preferences → Sound → Output" },
  windows: { mic: "Settings → System → Sound → Input", audio: "Settings → System → Sound → Output" },
  linux: { mic: "Sound Settings → Input Devices", audio: "Sound Settings → Output Devices" },
};

export const getOsInstructions = () => OS_INSTRUCTIONS[getPlatform()];

type Side = "input" | "output";

interface BlockTexts {
  header: string;
  description: string;
  icon: ComponentType<{ className?: string }>;
  loading: string;
  empty: string;
  unlisted: string;
  refresh: string;
  success: string;
  hint: [string, string];
  tip: string;
}

const TEXTS: Record<Side, BlockTexts> = {
  input: {
    header: "Microphone",
    description:
      "Select your microphone for voice input and speech-to-text. If issues occur, adjust your system's default microphone in OS settings.",
    icon: Mic,
    loading: "Loading microphones...",
    empty: "No microphones found",
    unlisted: "Select a microphone",
    refresh: "Refresh microphone list",
    success: "✓ Microphone changed successfully!",
    hint: [
      "⚠️ Click the refresh button to load your microphone devices.",
      "If this doesn't work, try changing your default microphone in your system settings.",
    ],
    tip: "When you select a microphone, the app will immediately switch to that device. You can verify by hovering over the microphone button in the main interface - it will show the active device name.",
  },
  output: {
    header: "System Audio",
    description:
      "Select the output device to capture system sounds and application audio. If issues occur, set the correct default output in OS settings.",
    icon: Headphones,
    loading: "Loading output devices...",
    empty: "No output devices found",
    unlisted: "Select an output device",
    refresh: "Refresh output device list",
    success: "✓ Output device changed successfully!",
    hint: [
      "⚠️ Click the refresh button to load your system audio devices.",
      "If this doesn't work, try changing your default system audio output in your system settings.",
    ],
    tip: "System audio capture allows you to record audio playing through your speakers or headphones. This is useful for capturing conversation audio or system sounds along with your voice.",
  },
};

/** The stored choice when still listed, else the default device, else the first, else none. */
export function reconcileChoice(current: AudioDeviceChoice, list: AudioDevice[]): AudioDeviceChoice {
  if (list.some((d) => d.id === current.id)) return current;
  const pick = list.find((d) => d.is_default) ?? list[0];
  return pick ? { id: pick.id, name: pick.name } : { id: "", name: "" };
}

interface DeviceBlockProps {
  side: Side;
  devices: AudioDevice[];
  selected: AudioDeviceChoice;
  loading: boolean;
  success: boolean;
  onChoose: (id: string) => void;
  onRefresh: () => void;
}

function DeviceBlock({ side, devices, selected, loading, success, onChoose, onRefresh }: DeviceBlockProps) {
  const t = TEXTS[side];
  const Icon = t.icon;
  const current = devices.find((d) => d.id === selected.id);
  const shown = loading
    ? t.loading
    : devices.length === 0
      ? t.empty
      : current
        ? `${current.name}${current.is_default ? " (Default)" : ""}`
        : t.unlisted;
  return (
    <div className="flex flex-col gap-3" data-side={side}>
      <Header isMainTitle title={t.header} description={t.description} />
      <div className="flex items-center gap-2">
        <Select value={current ? current.id : ""} onValueChange={onChoose} disabled={loading || devices.length === 0}>
          <SelectTrigger aria-label={t.header}>
            {/* A div, not a span: the trigger clamps span children to one vertical text box. */}
            <div className="flex min-w-0 items-center gap-2">
              <Icon className="size-4 shrink-0" />
              <span className="truncate">
                <SelectValue placeholder={shown}>{shown}</SelectValue>
              </span>
            </div>
          </SelectTrigger>
          <SelectContent>
            {devices.map((d) => (
              <SelectItem key={d.id} value={d.id}>
                <Icon className="size-4" /> {d.name}
                {d.is_default ? " (Default)" : ""}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
        <Button
          variant="outline"
          size="icon"
          title={t.refresh}
          aria-label={t.refresh}
          disabled={loading}
          onClick={onRefresh}
        >
          <RefreshCw className={cn(loading && "animate-spin")} />
        </Button>
      </div>
      {success ? (
        <p className="text-xs text-green-600">
          {t.success}
          <br />
          Using: {selected.name || "Unknown device"}
        </p>
      ) : null}
      {devices.length === 0 && !loading ? (
        <p className="text-xs text-muted-foreground">
          {t.hint[0]}
          <br />
          {t.hint[1]}
        </p>
      ) : null}
      <p className="text-xs text-muted-foreground">
        💡 <strong>Tip:</strong> {t.tip}
      </p>
    </div>
  );
}

export function AudioSelection() {
  const { chosen: selectedAudioDevices, latest: selection, choose: apply } = useChosenAudioDevices();
  const [loading, setLoading] = useState(false);
  const [lists, setLists] = useState<Record<Side, AudioDevice[]>>({ input: [], output: [] });
  const [success, setSuccess] = useState<Record<Side, boolean>>({ input: false, output: false });
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const [inputs, outputs] = await Promise.all([speaker.getInputDevices(), speaker.getOutputDevices()]);
      const keep = (l: AudioDevice[]) => l.map(({ id, name, is_default }) => ({ id, name, is_default }));
      setLists({ input: keep(inputs), output: keep(outputs) });
      const cur = selection.current;
      const next = { input: reconcileChoice(cur.input, inputs), output: reconcileChoice(cur.output, outputs) };
      if (next.input !== cur.input || next.output !== cur.output) apply(next);
    } catch (err) {
      console.error("Error loading audio devices:", err);
    } finally {
      setLoading(false);
    }
  }, [apply, selection]);

  useEffect(() => {
    void load();
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, [load]);

  const choose = (side: Side) => (id: string) => {
    const device = lists[side].find((d) => d.id === id);
    if (!device) return;
    apply({ ...selection.current, [side]: { id: device.id, name: device.name } });
    setSuccess((s) => ({ ...s, [side]: true }));
    timers.current.push(setTimeout(() => setSuccess((s) => ({ ...s, [side]: false })), SUCCESS_NOTE_MS));
  };

  return (
    <section id="audio" className="flex flex-col gap-8">
      {(["input", "output"] as const).map((side) => (
        <DeviceBlock
          key={side}
          side={side}
          devices={lists[side]}
          selected={selectedAudioDevices[side]}
          loading={loading}
          success={success[side]}
          onChoose={choose(side)}
          onRefresh={() => void load()}
        />
      ))}
    </section>
  );
}

export function Audio() {
  const os = getOsInstructions();
  return (
    <PageLayout
      title="Audio Settings"
      description="Configure your audio input and output devices for voice interaction and system audio capture."
    >
      <AudioSelection />
      <div className="rounded-lg border border-amber-500/40 bg-amber-500/10 p-3 text-xs text-amber-800 dark:text-amber-200">
        <p>
          <strong>⚠️ If selected devices don't work:</strong> Please verify your default system audio settings. Go to{" "}
          <strong>{os.mic}</strong> for microphone and <strong>{os.audio}</strong> for speakers/headphones. Ensure the
          correct devices are set as default in your operating system.
        </p>
        <p className="mt-2">
          <strong>Note:</strong> If the selected device fails or is unavailable, Ombrix will automatically fall back to
          your system's default audio devices.
        </p>
      </div>
    </PageLayout>
  );
}
