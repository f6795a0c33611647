// Listen mode: the core hands over a chunk of what the computer plays at a
// fixed interval; each chunk is transcribed into a running transcript, and a
// question sends the new part of it with a rolling summary of the whole.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { listen, speaker } from "@/lib/core";
import { generateConversationId, saveConversation } from "@/lib/database";
import { ensureWhisperReady, fetchAIResponse, fetchSTT, streamAnswer } from "@/lib/functions";
import { isAbortError } from "@/lib/functions/send";
import { setListenModeCapturing } from "@/lib/listen-mode";
import { subscribeShortcutEvent } from "@/lib/shortcuts/bridge";
import {
  listenCaptureConfig,
  listenConversation,
  listenQuestion,
  listenSummaryRequest,
  transcriptSegment,
  type TranscriptSegment,
} from "@/lib/listen-transcript";
import {
  clearListenModeContext,
  getConfiguredVariables,
  getListenModeConfig,
  getListenModeContext,
  setListenModeConfig,
  setListenModeContext,
  type ListenModeConfig,
} from "@/lib/storage";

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

/** The extra pause after stopping any capture before listen mode starts its own. */
export const LISTEN_START_PAUSE_MS = 350;

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

function base64ToWav(base64: string): Blob {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: "audio/wav" });
}

/**
 * Reads a streamed answer to its end; a failure after sending is returned, not
 * thrown. A stopped question's answer ends with what had arrived.
 */
async function readAnswer(
  pieces: AsyncGenerator<string>,
  onText?: (added: string) => void,
): Promise<{ text: string; failure: unknown }> {
  const read = await streamAnswer({ pieces, onText });
  if (read.status === "failed") return { text: read.text, failure: read.error };
  if (read.status === "done") return { text: read.text, failure: null };
  return { text: "", failure: null };
}

export function useListenMode() {
  const app = useAppContext();
  const appRef = useRef(app);
  appRef.current = app;

  const [capturing, setCapturingState] = useState(false);
  const [isProcessing, setIsProcessing] = useState(false);
  const [transcript, setTranscriptState] = useState<TranscriptSegment[]>([]);
  const [aiResponse, setAiResponse] = useState("");
  const [contextSummary, setContextSummary] = useState(getListenModeContext);
  const [error, setError] = useState<string | null>(null);
  const [recordingDuration, setRecordingDuration] = useState(0);
  const [config, setConfig] = useState(getListenModeConfig);

  // Read by callbacks and event handlers between renders.
  const capturingRef = useRef(false);
  const isProcessingRef = useRef(false);
  const transcriptRef = useRef<TranscriptSegment[]>([]);
  const summaryRef = useRef(contextSummary);
  summaryRef.current = contextSummary;
  const configRef = useRef(config);
  configRef.current = config;

  const conversationId = useRef(generateConversationId("listen"));
  const question = useRef<AbortController | null>(null);
  const askCount = useRef(0);
  /** Counts starts: a chunk heard before the latest start never joins its transcript. */
  const run = useRef(0);
  const startInFlight = useRef(false);
  /** The run whose listen task just ended by itself: a reason that follows is its own. */
  const endedRun = useRef<number | null>(null);
  const mounted = useRef(true);

  const setCapturing = useCallback((value: boolean) => {
    capturingRef.current = value;
    setCapturingState(value);
    setListenModeCapturing(value);
  }, []);
  const setProcessing = useCallback((value: boolean) => {
    isProcessingRef.current = value;
    setIsProcessing(value);
  }, []);
  const setTranscript = useCallback((update: (t: TranscriptSegment[]) => TranscriptSegment[]) => {
    transcriptRef.current = update(transcriptRef.current);
    setTranscriptState(transcriptRef.current);
  }, []);

  // ---- settings ----

  useEffect(() => setListenModeConfig(configRef.current), []);

  const updateConfig = useCallback((partial: Partial<ListenModeConfig>) => {
    const next = { ...configRef.current, ...partial };
    configRef.current = next;
    setConfig(next);
    setListenModeConfig(next);
  }, []);

  const clearContext = useCallback(() => {
    summaryRef.current = "";
    setContextSummary("");
    clearListenModeContext();
  }, []);

  // ---- capture ----

  const startCapture = useCallback(async () => {
    if (capturingRef.current || startInFlight.current) return;
    const { selectedSttProvider, allSttProviders } = appRef.current;
    if (!selectedSttProvider.provider) {
      setError("Configure an STT provider in Dev Space");
      return;
    }
    const stt = allSttProviders.find((p) => p.id === selectedSttProvider.provider);
    if (!stt) {
      setError("Selected STT provider not found");
      return;
    }
    startInFlight.current = true;
    try {
      if (stt.isLocalWhisper && !(await ensureWhisperReady().catch(() => false))) {
        setError("Whisper model not available. Please configure in Dev Space.");
        return;
      }
      await speaker.stopSystemAudioCapture().catch(() => undefined);
      await sleep(LISTEN_START_PAUSE_MS);
      if (!mounted.current) return;

      run.current++;
      setCapturing(true);
      setError(null);
      setTranscript(() => []);
      setAiResponse("");
      summaryRef.current = "";
      setContextSummary("");
      setRecordingDuration(0);
      conversationId.current = generateConversationId("listen");
      try {
        await speaker.startListenCapture(listenCaptureConfig(configRef.current.chunkIntervalSecs), null);
      } catch (err) {
        setCapturing(false);
        setError(`Failed to start listen mode: ${messageOf(err)}`);
      }
    } finally {
      startInFlight.current = false;
    }
  }, [setCapturing, setTranscript]);

  const stopCapture = useCallback(async () => {
    question.current?.abort();
    try {
      await speaker.stopSystemAudioCapture();
    } catch (err) {
      console.error("Failed to stop listen capture:", err);
      return;
    }
    setCapturing(false);
    setRecordingDuration(0);
  }, [setCapturing]);

  // ---- asking ----

  const askAI = useCallback(async () => {
    const fresh = transcriptRef.current.filter((s) => !s.isProcessed);
    if (fresh.length === 0) {
      setError("No new transcript to send. Wait for audio to be transcribed.");
      return;
    }
    const { answerPrompt, contextPrompt } = configRef.current;
    const summary = summaryRef.current;
    const userMessage = listenQuestion(answerPrompt, fresh, summary);
    const summaryRequest = listenSummaryRequest(contextPrompt, transcriptRef.current, summary);

    const { selectedAIProvider, allAiProviders, systemPrompt } = appRef.current;
    if (!selectedAIProvider.provider) {
      setError("No AI provider selected. Please configure one in Dev Space.");
      return;
    }
    const provider = allAiProviders.find((p) => p.id === selectedAIProvider.provider);
    if (!provider) {
      setError("Selected AI provider not found.");
      return;
    }

    question.current?.abort();
    const controller = new AbortController();
    question.current = controller;
    const ask = ++askCount.current;
    setProcessing(true);
    setAiResponse("");
    setError(null);

    try {
      const variables = (await getConfiguredVariables(provider.id, "ai")) ?? {};
      const request = (message: string) =>
        fetchAIResponse({
          provider,
          selectedProvider: { provider: provider.id, variables },
          systemPrompt: systemPrompt || undefined,
          history: [],
          userMessage: message,
          signal: controller.signal,
        });
      const [answer, summaryReply] = await Promise.all([
        readAnswer(request(userMessage), (added) => {
          if (ask === askCount.current) setAiResponse((r) => r + added);
        }),
        readAnswer(request(summaryRequest)),
      ]);
      // A newer question took over: it reports and saves for itself.
      if (ask !== askCount.current) return;

      const sent = new Set(fresh.map((s) => s.id));
      setTranscript((t) => t.map((s) => (sent.has(s.id) ? { ...s, isProcessed: true } : s)));
      setProcessing(false);
      if (question.current === controller) question.current = null;

      if (summaryReply.failure === null && summaryReply.text) {
        summaryRef.current = summaryReply.text;
        setContextSummary(summaryReply.text);
        setListenModeContext(summaryReply.text);
      }
      if (answer.failure !== null) setError(`AI request failed: ${messageOf(answer.failure)}`);
      setAiResponse(answer.text);

      const saved = answer.failure === null && answer.text ? answer.text : null;
      try {
        await saveConversation(listenConversation(conversationId.current, transcriptRef.current, saved, Date.now()));
      } catch (err) {
        console.error("Failed to save listen mode conversation:", err);
      }
    } catch (err) {
      if (isAbortError(err) || ask !== askCount.current) return;
      setError(messageOf(err) || "AI request failed");
      setProcessing(false);
    }
  }, [setProcessing, setTranscript]);

  // ---- core events ----

  const askRef = useRef(askAI);
  askRef.current = askAI;

  useEffect(() => {
    mounted.current = true;
    const transcribe = async (base64: string) => {
      const heardIn = run.current;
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
        if (segment && heardIn === run.current) setTranscript((t) => [...t, segment]);
      } catch (err) {
        console.warn("Transcription chunk failed:", err);
      }
    };
    const handlers: [string, (payload: unknown) => void][] = [
      ["listen-audio-chunk", (payload) => void transcribe(String(payload))],
      ["listen-recording-progress", (payload) => setRecordingDuration(Number(payload) || 0)],
      [
        "listen-capture-stopped",
        () => {
          if (capturingRef.current) endedRun.current = run.current;
          setCapturing(false);
          setRecordingDuration(0);
        },
      ],
      // Any stop of the core's capture ends listen mode's too (the system-audio
      // assistant stops it before it starts); afterwards nothing is listening.
      // One with a reason ended by itself (the output device or the sound
      // server went away): the reason shows and a start works again.
      [
        speaker.CAPTURE_STOPPED_EVENT,
        (payload) => {
          const ownEnd = endedRun.current === run.current;
          endedRun.current = null;
          if (startInFlight.current) return;
          const reason = speaker.captureEndReason(payload);
          if (reason !== null && (capturingRef.current || ownEnd)) setError(reason);
          if (!capturingRef.current) return;
          setCapturing(false);
          setRecordingDuration(0);
        },
      ],
    ];
    let active = true;
    const stops: (() => void)[] = [
      subscribeShortcutEvent("listenModeQuery", () => {
        if (capturingRef.current && !isProcessingRef.current) void askRef.current();
      }),
    ];
    for (const [name, handler] of handlers) {
      listen(name, handler).then(
        (unlisten) => (active ? stops.push(unlisten) : unlisten()),
        (err) => console.error(`Failed to listen to ${name}:`, err),
      );
    }
    return () => {
      active = false;
      mounted.current = false;
      stops.forEach((stop) => stop());
      question.current?.abort();
      // Nothing is left listening once the panel has gone: end the capture
      // and hand the ask shortcut back to the overlay.
      if (capturingRef.current || startInFlight.current) {
        capturingRef.current = false;
        setListenModeCapturing(false);
        speaker.stopSystemAudioCapture().catch((err) => console.error("Failed to stop listen capture:", err));
      }
    };
  }, [setCapturing, setTranscript]);

  return {
    capturing,
    isProcessing,
    transcript,
    aiResponse,
    contextSummary,
    error,
    recordingDuration,
    config,
    startCapture,
    stopCapture,
    askAI,
    updateConfig,
    clearContext,
  };
}

export type ListenMode = ReturnType<typeof useListenMode>;
