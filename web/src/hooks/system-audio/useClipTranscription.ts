// The speech clips of the assistant's run: each clip the core sends is
// transcribed and, while its run still counts, asked about.
import { useCallback, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { speaker } from "@/lib/core";
import type { Conversation } from "@/lib/database";
import { errorText } from "@/lib/error-text";
import { fetchSTT } from "@/lib/functions";
import { getConfiguredVariables } from "@/lib/storage";
import {
  clipToWav,
  historyOf,
  TRANSCRIPTION_TIMEOUT_MESSAGE,
  TRANSCRIPTION_TIMEOUT_MS,
  withTimeout,
  type CaptureRuns,
} from "@/lib/system-audio";
import { useCoreEvents } from "../useCoreEvents";
import { useLatest } from "../useLatest";
import type { History } from "./useAnswerStream";

export interface ClipTranscriptionDeps {
  runs: CaptureRuns;
  setError: (error: string) => void;
  showError: (error: string) => void;
  /** The images that go with the clip's answer. */
  takeHeldScreenshot: () => string[];
  answer: (question: string, systemPrompt: string, history: History, images: string[]) => Promise<void>;
  systemPromptNow: () => string;
  conversationNow: () => Conversation;
}

export function useClipTranscription(deps: ClipTranscriptionDeps) {
  const app = useAppContext();
  const latest = useLatest({ app, deps });
  /** True while a clip is transcribed and answered, or a Stop & Send waits for its clip. */
  const [isProcessing, setIsProcessing] = useState(false);
  const [lastTranscription, setLastTranscription] = useState("");
  const lastTranscriptionRef = useLatest(lastTranscription);
  /** Clips being transcribed and answered, of every run. */
  const clipsInFlight = useRef(0);

  /** `isProcessing` stays only for clips in flight (a Stop & Send that waited for its clip is over). */
  const settleProcessing = useCallback(() => setIsProcessing(clipsInFlight.current > 0), []);

  /** A clip that cannot be sent: its error is shown. */
  const refuseClip = useCallback(
    (error: string) => {
      latest.current.deps.setError(error);
      settleProcessing();
    },
    [latest, settleProcessing],
  );

  const handleClip = useCallback(
    async (payload: unknown) => {
      const { runs, setError, showError, takeHeldScreenshot, answer, systemPromptNow, conversationNow } =
        latest.current.deps;
      if (!runs.isOn()) return;
      const run = runs.current();
      let audio: Blob;
      try {
        audio = clipToWav(String(payload));
      } catch (err) {
        console.error("Failed to process speech:", err);
        refuseClip("Failed to process speech");
        return;
      }
      const { selectedSttProvider, allSttProviders } = latest.current.app;
      if (!selectedSttProvider.provider) {
        refuseClip("No speech provider selected.");
        return;
      }
      const provider = allSttProviders.find((p) => p.id === selectedSttProvider.provider);
      if (!provider) {
        refuseClip("Speech provider config not found.");
        return;
      }
      clipsInFlight.current += 1;
      // A held screenshot goes with this clip's answer.
      const images = takeHeldScreenshot();
      setIsProcessing(true);
      try {
        let transcript: string;
        try {
          const variables = (await getConfiguredVariables(provider.id, "stt")) ?? {};
          transcript = await withTimeout(
            fetchSTT({ provider, selectedProvider: { provider: provider.id, variables }, audio }),
            TRANSCRIPTION_TIMEOUT_MS,
            TRANSCRIPTION_TIMEOUT_MESSAGE,
          );
        } catch (err) {
          console.error("STT Error:", err);
          if (runs.counts(run)) showError(errorText(err, "Failed to transcribe audio"));
          return;
        }
        // Stopped or started again meanwhile: the transcript belongs to a run that is over.
        if (!runs.counts(run)) return;
        if (!transcript.trim()) {
          setError("Received empty transcription");
          return;
        }
        setLastTranscription(transcript);
        setError(runs.endReason());
        await answer(transcript, systemPromptNow(), historyOf(conversationNow()), images);
      } catch (err) {
        console.error("Failed to process speech:", err);
        setError("Failed to process speech");
      } finally {
        clipsInFlight.current -= 1;
        if (clipsInFlight.current === 0) setIsProcessing(false);
      }
    },
    [latest, refuseClip],
  );

  useCoreEvents({ [speaker.SPEECH_DETECTED_EVENT]: (payload) => void handleClip(payload) }, (err) => {
    console.error("Failed to setup speech listener:", err);
    latest.current.deps.setError("Failed to setup speech listener");
  });

  /** No transcription is shown, and none is shown as running. */
  const clear = useCallback(() => {
    setIsProcessing(false);
    setLastTranscription("");
  }, []);
  const lastTranscriptionNow = useCallback(() => lastTranscriptionRef.current, [lastTranscriptionRef]);

  return { isProcessing, lastTranscription, setIsProcessing, settleProcessing, clear, lastTranscriptionNow };
}
