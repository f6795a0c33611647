// Listen mode's running transcript: each chunk the core hands over is
// transcribed by the selected speech-to-text provider and joins it, unless a
// new capture started meanwhile.
import { useCallback, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { fetchSTT } from "@/lib/functions";
import { transcriptSegment, type TranscriptSegment } from "@/lib/listen-transcript";
import { getConfiguredVariables } from "@/lib/storage";
import { useLatest } from "../useLatest";

function base64ToWav(base64: string): Blob {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: "audio/wav" });
}

export function useListenTranscript() {
  const appRef = useLatest(useAppContext());

  const [transcript, setTranscriptState] = useState<TranscriptSegment[]>([]);
  const transcriptRef = useRef<TranscriptSegment[]>([]);
  /** Counts fresh starts: a chunk heard before the latest one never joins the transcript. */
  const generation = useRef(0);

  const setTranscript = useCallback((update: (t: TranscriptSegment[]) => TranscriptSegment[]) => {
    transcriptRef.current = update(transcriptRef.current);
    setTranscriptState(transcriptRef.current);
  }, []);

  /** Transcribes one chunk (base64 WAV) and appends what was said. */
  const transcribe = useCallback(
    async (base64: string) => {
      const heardIn = generation.current;
      const { selectedSttProvider, allSttProviders } = appRef.current;
      const provider = allSttProviders.find((p) => p.id === selectedSttProvider.provider);
      if (!provider) {
        console.warn("No STT provider configured for listen mode chunk");
        return;
      }
      try {
        const variables = (await getConfiguredVariables(provider.id, "stt")) ?? {};
        const text = await fetchSTT({
          provider,
          selectedProvider: { provider: provider.id, variables },
          audio: base64ToWav(base64),
        });
        const segment = transcriptSegment(text, Date.now());
        if (segment && heardIn === generation.current) setTranscript((t) => [...t, segment]);
      } catch (err) {
        console.warn("Transcription chunk failed:", err);
      }
    },
    [appRef, setTranscript],
  );

  /** Empties the transcript for a new capture; chunks still being transcribed are dropped. */
  const startOver = useCallback(() => {
    generation.current++;
    setTranscript(() => []);
  }, [setTranscript]);

  /** Marks the segments sent to the AI. */
  const markSent = useCallback(
    (ids: ReadonlySet<string>) => setTranscript((t) => t.map((s) => (ids.has(s.id) ? { ...s, isProcessed: true } : s))),
    [setTranscript],
  );

  /** The transcript as it is now, for callbacks that outlive a render. */
  const current = useCallback(() => transcriptRef.current, []);

  return { transcript, transcribe, startOver, markSent, current };
}
