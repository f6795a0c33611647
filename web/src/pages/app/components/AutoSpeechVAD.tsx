// The bar's in-page voice-activity detector: every utterance becomes a
// question of the ask flow.
import { useCallback, useEffect, useRef, useState } from "react";
import { Mic, MicOff } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { useAppContext } from "@/contexts";
import { floatArrayToWav, speechDetectorErrorMessage, startSpeechDetector, type SpeechDetector } from "@/lib/audio";
import { fetchSTT } from "@/lib/functions";
import { getConfiguredVariables } from "@/lib/storage";
import { cn } from "@/lib/utils";

export const NO_SPEECH_PROVIDER = "No speech provider selected. Please select one in settings.";
export const SPEECH_PROVIDER_NOT_FOUND = "Speech provider configuration not found. Please check your settings.";

export interface AutoSpeechVADProps {
  submit: (question?: string) => unknown;
  setState: (update: { error: string | null }) => void;
  setEnableVAD: (enabled: boolean) => void;
  microphoneDeviceId: string;
}

type DetectorState = "loading" | "listening" | "failed";

export function AutoSpeechVAD({ submit, setState, setEnableVAD, microphoneDeviceId }: AutoSpeechVADProps) {
  const { allSttProviders, selectedSttProvider } = useAppContext();
  const [detectorState, setDetectorState] = useState<DetectorState>("loading");
  const [userSpeaking, setUserSpeaking] = useState(false);
  const [transcriptions, setTranscriptions] = useState(0);
  const [attempt, setAttempt] = useState(0);
  const detectorRef = useRef<SpeechDetector | null>(null);

  // Utterances use the settings of the moment they end.
  const latest = useRef({ allSttProviders, selectedSttProvider, submit, setState });
  latest.current = { allSttProviders, selectedSttProvider, submit, setState };

  const transcribe = useCallback(async (samples: Float32Array) => {
    const { allSttProviders: providers, selectedSttProvider: selection, setState: report } = latest.current;
    if (!selection.provider) {
      console.warn("No speech provider selected");
      report({ error: NO_SPEECH_PROVIDER });
      return;
    }
    const provider = providers.find((p) => p.id === selection.provider);
    if (!provider) {
      console.warn("Selected speech provider configuration not found");
      report({ error: SPEECH_PROVIDER_NOT_FOUND });
      return;
    }
    setTranscriptions((n) => n + 1);
    try {
      const variables = (await getConfiguredVariables(provider.id, "stt")) ?? {};
      const text = await fetchSTT({
        provider,
        selectedProvider: { provider: provider.id, variables },
        audio: floatArrayToWav(samples, 16000, "wav"),
      });
      if (text && text.trim()) void latest.current.submit(text);
    } catch (err) {
      console.error("Failed to transcribe audio:", err);
      report({ error: err instanceof Error && err.message ? err.message : "Transcription failed" });
    } finally {
      setTranscriptions((n) => n - 1);
    }
  }, []);

  // A new detector for every microphone; it listens as soon as it is loaded.
  useEffect(() => {
    let cancelled = false;
    setDetectorState("loading");
    setUserSpeaking(false);
    startSpeechDetector(microphoneDeviceId, {
      onSpeechStart: () => setUserSpeaking(true),
      onMisfire: () => setUserSpeaking(false),
      onSpeechEnd: (samples) => {
        setUserSpeaking(false);
        void transcribe(samples);
      },
    }).then(
      (detector) => {
        if (cancelled) {
          void detector.destroy().catch(() => undefined);
          return;
        }
        detectorRef.current = detector;
        setDetectorState("listening");
      },
      (err) => {
        if (cancelled) return;
        console.error("Failed to start voice detection:", err);
        setDetectorState("failed");
        latest.current.setState({ error: speechDetectorErrorMessage(err, microphoneDeviceId) });
      },
    );
    return () => {
      cancelled = true;
      const detector = detectorRef.current;
      detectorRef.current = null;
      void detector?.destroy().catch((err) => console.error("Failed to release voice detection:", err));
    };
  }, [microphoneDeviceId, attempt, transcribe]);

  const listening = detectorState === "listening";

  // While listening a click turns voice input off (the control then releases
  // the detector); after a failure it tries again.
  const onClick = () => {
    if (listening) {
      setUserSpeaking(false);
      void detectorRef.current?.pause().catch((err) => console.error("Failed to pause voice detection:", err));
      setEnableVAD(false);
      return;
    }
    if (detectorState === "failed") setAttempt((n) => n + 1);
    setEnableVAD(true);
  };

  const label = listening
    ? "Stop listening"
    : detectorState === "loading"
      ? "Loading voice detection"
      : "Start listening";
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label={label}
      title={label}
      data-detector-state={detectorState}
      onClick={onClick}
    >
      {transcriptions > 0 ? (
        <Spinner className="text-green-500" />
      ) : userSpeaking ? (
        <Spinner />
      ) : listening ? (
        <MicOff className="animate-pulse" />
      ) : (
        <Mic className={cn(detectorState === "loading" && "opacity-60")} />
      )}
    </Button>
  );
}
