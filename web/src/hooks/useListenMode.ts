// Listen mode: the core hands over a chunk of what the computer plays at a
// fixed interval; each chunk is transcribed into a running transcript, and a
// question sends the new part of it with a rolling summary of the whole. Each
// part is a hook of its own in ./listen-mode; this one puts them together for
// the panel.
import { useState } from "react";
import type { TranscriptSegment } from "@/lib/listen-transcript";
import type { ListenModeConfig } from "@/lib/storage";
import { useListenAskShortcut } from "./listen-mode/useListenAskShortcut";
import { useListenCapture } from "./listen-mode/useListenCapture";
import { useListenConfig } from "./listen-mode/useListenConfig";
import { useListenContext } from "./listen-mode/useListenContext";
import { useListenQuestion } from "./listen-mode/useListenQuestion";
import { useListenTranscript } from "./listen-mode/useListenTranscript";

export { LISTEN_START_PAUSE_MS } from "./listen-mode/useListenCapture";

export interface ListenModeState {
  capturing: boolean;
  isProcessing: boolean;
  transcript: TranscriptSegment[];
  aiResponse: string;
  contextSummary: string;
  error: string | null;
  recordingDuration: number;
  config: ListenModeConfig;
}

export function useListenMode() {
  const [error, setError] = useState<string | null>(null);
  const settings = useListenConfig();
  const context = useListenContext();
  const transcript = useListenTranscript();
  const question = useListenQuestion({ transcript, config: settings.current, context, setError });
  const capture = useListenCapture({
    chunkIntervalSecs: () => settings.current().chunkIntervalSecs,
    setError,
    onChunk: (base64) => void transcript.transcribe(base64),
    onStart: () => {
      transcript.startOver();
      question.startOver();
      context.forget();
    },
    onStop: question.stop,
  });
  useListenAskShortcut(() => capture.isCapturing() && !question.isAsking(), question.askAI);

  return {
    capturing: capture.capturing,
    isProcessing: question.isProcessing,
    transcript: transcript.transcript,
    aiResponse: question.aiResponse,
    contextSummary: context.contextSummary,
    error,
    recordingDuration: capture.recordingDuration,
    config: settings.config,
    startCapture: capture.startCapture,
    stopCapture: capture.stopCapture,
    askAI: question.askAI,
    updateConfig: settings.updateConfig,
    clearContext: context.clearContext,
  };
}

export type ListenMode = ReturnType<typeof useListenMode>;
