// Records the microphone for a spoken question and hands over its transcript.
import { useCallback, useEffect, useRef, useState } from "react";
import { Send, Square } from "lucide-react";
import { AudioVisualizer } from "@/components/AudioVisualizer";
import { Button } from "@/components/ui/button";
import { useAppContext } from "@/contexts";
import { recordMicrophone, type AudioRecording } from "@/lib/audio";
import { fetchSTT } from "@/lib/functions";
import { getConfiguredVariables } from "@/lib/storage";

/** The longest recording, in milliseconds; it is sent by itself then. */
export const MAX_DURATION = 180_000;

const clock = (ms: number) => {
  const s = Math.floor(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
};

interface Props {
  onTranscriptionComplete: (text: string) => void;
  onCancel: () => void;
}

export function AudioRecorder({ onTranscriptionComplete, onCancel }: Props) {
  const { selectedAudioDevices, selectedSttProvider, allSttProviders } = useAppContext();
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [sending, setSending] = useState(false);
  const recording = useRef<AudioRecording | null>(null);
  const sendingRef = useRef(false);
  const props = useRef({ onTranscriptionComplete, onCancel, selectedSttProvider, allSttProviders });
  props.current = { onTranscriptionComplete, onCancel, selectedSttProvider, allSttProviders };

  const send = useCallback(async () => {
    const rec = recording.current;
    if (sendingRef.current || !rec) return;
    sendingRef.current = true;
    setSending(true);
    try {
      const audio = await rec.stop();
      const { selectedSttProvider, allSttProviders } = props.current;
      const provider = allSttProviders.find((p) => p.id === selectedSttProvider.provider) ?? null;
      const variables = (await getConfiguredVariables(selectedSttProvider.provider, "stt")) ?? {};
      const text = await fetchSTT({
        provider,
        selectedProvider: { provider: selectedSttProvider.provider, variables },
        audio,
      });
      props.current.onTranscriptionComplete(text);
    } catch (err) {
      console.error("Transcription failed:", err);
      props.current.onCancel();
    }
  }, []);

  useEffect(() => {
    let gone = false;
    const started = Date.now();
    const deviceId = selectedAudioDevices.input.id;
    recordMicrophone({ deviceId, requirement: "exact" }).then(
      (rec) => {
        if (gone) return rec.cancel();
        recording.current = rec;
        setStream(rec.stream);
      },
      (err) => {
        console.error("Failed to start recording:", err);
        if (!gone) props.current.onCancel();
      },
    );
    const tick = window.setInterval(() => {
      const ms = Date.now() - started;
      setElapsed(ms);
      if (ms >= MAX_DURATION) {
        window.clearInterval(tick);
        void send();
      }
    }, 100);
    return () => {
      gone = true;
      window.clearInterval(tick);
      if (!sendingRef.current) recording.current?.cancel();
      recording.current = null;
    };
    // The microphone is opened once per recorder.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const stop = () => {
    recording.current?.cancel();
    recording.current = null;
    onCancel();
  };

  return (
    <div data-testid="audio-recorder" className="flex flex-col gap-2 rounded-xl border bg-background p-3 shadow-sm">
      <div className="h-8">
        {stream ? (
          <AudioVisualizer stream={stream} isRecording />
        ) : (
          <div className="flex h-full items-center justify-center text-xs text-muted-foreground">Initializing...</div>
        )}
      </div>
      <div className="flex items-center gap-2">
        <span className="size-2 animate-pulse rounded-full bg-destructive" />
        <span className="font-mono text-sm tabular-nums">{clock(Math.min(elapsed, MAX_DURATION))} / 3:00</span>
        <div className="ml-auto flex gap-2">
          <Button
            variant="outline"
            size="icon-sm"
            title="Stop recording"
            aria-label="Stop recording"
            disabled={sending}
            onClick={stop}
          >
            <Square />
          </Button>
          <Button
            size="icon-sm"
            title={sending ? "Sending..." : "Send to AI"}
            aria-label={sending ? "Sending..." : "Send to AI"}
            disabled={sending}
            onClick={() => void send()}
          >
            <Send />
          </Button>
        </div>
      </div>
    </div>
  );
}
