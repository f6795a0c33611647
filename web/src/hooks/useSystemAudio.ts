// The system-audio assistant: switches the core's capture of an output device
// on and off, has each speech clip transcribed, asks the AI about it, streams
// the answer and keeps the run's exchanges as one conversation.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { capture, listen, speaker, type UnlistenFn, type VadConfig } from "@/lib/core";
import { CONVERSATION_SAVE_DEBOUNCE_MS, saveConversation, type Conversation } from "@/lib/database";
import { fetchAIResponse, fetchSTT, streamAnswer } from "@/lib/functions";
import {
  getConfiguredVariables,
  readQuickActions,
  readSystemAudioContext,
  readVadConfig,
  writeQuickActions,
  writeSystemAudioContext,
  writeVadConfig,
} from "@/lib/storage";
import {
  answerSystemPrompt,
  clipToWav,
  createSaveQueue,
  deviceArgument,
  EMPTY_CONVERSATION,
  historyOf,
  isSavable,
  newConversation,
  oldestFirst,
  storedForm,
  TRANSCRIPTION_TIMEOUT_MESSAGE,
  TRANSCRIPTION_TIMEOUT_MS,
  withExchange,
  withTimeout,
  withUserMessage,
} from "@/lib/system-audio";
import { useGlobalShortcuts } from "./useGlobalShortcuts";
import { useWindowResize } from "./useWindowResize";

export interface SystemAudioState {
  capturing: boolean;
  isProcessing: boolean;
  isAIProcessing: boolean;
  lastTranscription: string;
  lastAIResponse: string;
  error: string;
  setupRequired: boolean;
  isPopoverOpen: boolean;
  conversation: Conversation;
  useSystemPrompt: boolean;
  contextContent: string;
  quickActions: string[];
  isManagingQuickActions: boolean;
  showQuickActions: boolean;
  vadConfig: VadConfig;
  isContinuousMode: boolean;
  isRecordingInContinuousMode: boolean;
  recordingProgress: number;
  /** A screenshot (bare Base64 PNG) that goes with the next answered clip. */
  screenshot: string;
  isTakingScreenshot: boolean;
}

function initialState(): SystemAudioState {
  const context = readSystemAudioContext();
  return {
    capturing: false,
    isProcessing: false,
    isAIProcessing: false,
    lastTranscription: "",
    lastAIResponse: "",
    error: "",
    setupRequired: false,
    isPopoverOpen: false,
    conversation: EMPTY_CONVERSATION,
    useSystemPrompt: context.useSystemPrompt,
    contextContent: context.contextContent,
    quickActions: readQuickActions(),
    isManagingQuickActions: false,
    showQuickActions: true,
    vadConfig: readVadConfig(),
    isContinuousMode: false,
    isRecordingInContinuousMode: false,
    recordingProgress: 0,
    screenshot: "",
    isTakingScreenshot: false,
  };
}

export const SCROLL_STEP_PX = 100;

const messageOf = (err: unknown): string =>
  err instanceof Error ? err.message : typeof err === "string" ? err : "";

type History = { role: "user" | "assistant" | "system"; content: string }[];

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;

export function useSystemAudio() {
  const app = useAppContext();
  const { resizeWindow } = useWindowResize();
  const shortcuts = useGlobalShortcuts();

  const [state, setRecord] = useState<SystemAudioState>(initialState);
  const stateRef = useRef(state);
  stateRef.current = state;
  const setState = useCallback(
    (update: Partial<SystemAudioState> | ((s: SystemAudioState) => Partial<SystemAudioState>)) =>
      setRecord((s) => ({ ...s, ...(typeof update === "function" ? update(s) : update) })),
    [],
  );
  const appRef = useRef(app);
  appRef.current = app;

  /** Switched on; set at once, before the state shows it, so clips that follow a start are taken. */
  const capturingRef = useRef(false);
  /** Counts starts and stops: work begun in an earlier run does not reach the AI. */
  const runRef = useRef(0);
  /** Clips being transcribed and answered, of every run. */
  const clipsInFlight = useRef(0);
  const answerController = useRef<AbortController | null>(null);
  /** The run whose capture ended by itself, and why: its clips still count and the reason stays shown. */
  const endedRun = useRef<{ run: number; reason: string } | null>(null);
  /** The core's capture is listen mode's (started in the panel's Live tab), not this assistant's. */
  const listenOwnsCapture = useRef(false);
  /** The output device the running detection was started on. */
  const startedDevice = useRef<string | null>(null);
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);
  const saveQueue = useRef(createSaveQueue((c) => saveConversation(storedForm(c)), CONVERSATION_SAVE_DEBOUNCE_MS));

  /** What a cleared error shows: the reason the current run's capture ended by itself, if it did. */
  const endReasonNow = useCallback(() => {
    const ended = endedRun.current;
    return ended && ended.run === runRef.current && !capturingRef.current ? ended.reason : "";
  }, []);

  const systemPromptNow = useCallback(() => {
    const s = stateRef.current;
    return answerSystemPrompt(s.useSystemPrompt, appRef.current.systemPrompt, s.contextContent);
  }, []);

  // ---- answering ----

  const answer = useCallback(
    async (question: string, systemPrompt: string, history: History, images: string[]) => {
      answerController.current?.abort();
      const controller = new AbortController();
      answerController.current = controller;
      const isCurrent = () => answerController.current === controller;
      setState({ isAIProcessing: true, lastAIResponse: "", error: endReasonNow() });

      try {
        const { selectedAIProvider, allAiProviders } = appRef.current;
        if (!selectedAIProvider.provider) {
          setState({ error: "No AI provider selected." });
          return;
        }
        const provider = allAiProviders.find((p) => p.id === selectedAIProvider.provider);
        if (!provider) {
          setState({ error: "AI provider config not found." });
          return;
        }
        const variables = (await getConfiguredVariables(provider.id, "ai")) ?? {};
        // An answer replaced by a newer one (or stopped) is no longer shown,
        // but what it brought to its end still joins the conversation.
        const read = await streamAnswer({
          pieces: fetchAIResponse({
            provider,
            selectedProvider: { provider: provider.id, variables },
            systemPrompt,
            history,
            userMessage: question,
            imagesBase64: images,
            signal: controller.signal,
          }),
          onText: (added) => {
            if (isCurrent()) setState((s) => ({ lastAIResponse: s.lastAIResponse + added }));
          },
        });
        if (read.status === "stale") return;
        const whole = read.text;
        if (read.status === "failed") {
          // Shown as the error, with what arrived before it; nothing is saved.
          if (isCurrent()) setState({ error: messageOf(read.error) || "Failed to get AI response", lastAIResponse: whole });
          return;
        }
        const rest = isCurrent() ? read.rest : "";
        const time = Date.now();
        setState((s) => ({
          lastAIResponse: s.lastAIResponse + rest,
          ...(whole ? { conversation: withExchange(s.conversation, question, whole, time) } : {}),
        }));
      } catch (err) {
        console.error("Failed to get AI response:", err);
        if (isCurrent()) setState({ error: "Failed to get AI response" });
      } finally {
        if (isCurrent()) {
          answerController.current = null;
          setState({ isAIProcessing: false });
        }
      }
    },
    [endReasonNow, setState],
  );

  // ---- clips ----

  const finishClip = useCallback(() => {
    clipsInFlight.current -= 1;
    if (clipsInFlight.current === 0) setState({ isProcessing: false });
  }, [setState]);

  /**
   * A clip that cannot be sent: its error is shown, and a Stop & Send that
   * was waiting for it is over (`isProcessing` stays only for clips in flight).
   */
  const refuseClip = useCallback(
    (error: string) => setState({ error, isProcessing: clipsInFlight.current > 0 }),
    [setState],
  );

  const handleClip = useCallback(
    async (payload: unknown) => {
      if (!capturingRef.current) return;
      const run = runRef.current;
      const sameRun = () => runRef.current === run && (capturingRef.current || endedRun.current?.run === run);
      let audio: Blob;
      try {
        audio = clipToWav(String(payload));
      } catch (err) {
        console.error("Failed to process speech:", err);
        refuseClip("Failed to process speech");
        return;
      }
      const { selectedSttProvider, allSttProviders } = appRef.current;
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
      const images = stateRef.current.screenshot ? [stateRef.current.screenshot] : [];
      setState({ isProcessing: true, screenshot: "" });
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
          if (sameRun()) setState({ error: messageOf(err) || "Failed to transcribe audio", isPopoverOpen: true });
          return;
        }
        // Stopped or started again meanwhile: the transcript belongs to a run that is over.
        if (!sameRun()) return;
        if (!transcript.trim()) {
          setState({ error: "Received empty transcription" });
          return;
        }
        setState({ lastTranscription: transcript, error: endReasonNow() });
        await answer(transcript, systemPromptNow(), historyOf(stateRef.current.conversation), images);
      } catch (err) {
        console.error("Failed to process speech:", err);
        setState({ error: "Failed to process speech" });
      } finally {
        finishClip();
      }
    },
    [answer, endReasonNow, finishClip, refuseClip, setState, systemPromptNow],
  );

  // ---- start and stop ----

  /**
   * Frees the core's capture slot and starts detection on the chosen output.
   * A stop that comes meanwhile wins: no start follows it, and a start the
   * core was already carrying out is stopped again.
   */
  const startDetection = useCallback(async () => {
    const run = runRef.current;
    await speaker.stopSystemAudioCapture();
    if (runRef.current !== run) return;
    const outputId = appRef.current.selectedAudioDevices.output.id;
    startedDevice.current = outputId;
    await speaker.startSystemAudioCapture(stateRef.current.vadConfig, deviceArgument(outputId));
    if (runRef.current !== run) await speaker.stopSystemAudioCapture();
  }, []);

  const startCapture = useCallback(async () => {
    setState({ error: "" });
    let run: number | null = null;
    try {
      if (!(await speaker.checkSystemAudioAccess())) {
        setState({ setupRequired: true, isPopoverOpen: true });
        return;
      }
      const manual = !stateRef.current.vadConfig.enabled;
      runRef.current += 1;
      run = runRef.current;
      capturingRef.current = true;
      setState({
        conversation: newConversation(),
        setupRequired: false,
        capturing: true,
        isPopoverOpen: true,
        isContinuousMode: manual,
        recordingProgress: 0,
        ...(manual ? { isRecordingInContinuousMode: false } : {}),
      });
      if (manual) return;
      await startDetection();
    } catch (err) {
      // A refused start (no sound server, no output device) leaves the assistant off.
      if (run !== null && runRef.current === run && capturingRef.current) {
        capturingRef.current = false;
        startedDevice.current = null;
        setState({ capturing: false, isContinuousMode: false });
      }
      setState({ error: messageOf(err), isPopoverOpen: true });
    }
  }, [setState, startDetection]);

  const stopCapture = useCallback(async () => {
    answerController.current?.abort();
    answerController.current = null;
    runRef.current += 1;
    try {
      await speaker.stopSystemAudioCapture();
    } catch (err) {
      console.error("Stop capture error:", err);
      // The capture goes on, but the answer in flight was cancelled above.
      setState({ error: `Failed to stop capture: ${messageOf(err)}`, isAIProcessing: false });
      return;
    }
    capturingRef.current = false;
    startedDevice.current = null;
    setState({
      capturing: false,
      isProcessing: false,
      isAIProcessing: false,
      isContinuousMode: false,
      isRecordingInContinuousMode: false,
      recordingProgress: 0,
      lastTranscription: "",
      lastAIResponse: "",
      error: "",
      isPopoverOpen: false,
    });
  }, [setState]);

  const startNewConversation = useCallback(() => {
    setState({
      conversation: newConversation(),
      lastTranscription: "",
      lastAIResponse: "",
      error: "",
      setupRequired: false,
      isProcessing: false,
      isAIProcessing: false,
      // The panel stays open while the assistant is on: nothing else would reopen it during the run.
      isPopoverOpen: capturingRef.current,
      useSystemPrompt: true,
    });
  }, [setState]);

  // ---- manual recording ----

  const startContinuousRecording = useCallback(async () => {
    setState({ recordingProgress: 0, error: "" });
    try {
      await speaker.startSystemAudioCapture(
        { ...stateRef.current.vadConfig, enabled: false },
        deviceArgument(appRef.current.selectedAudioDevices.output.id),
      );
    } catch (err) {
      console.error("Failed to start continuous recording:", err);
      setState({ error: `Failed to start recording: ${messageOf(err)}` });
    }
  }, [setState]);

  const manualStopAndSend = useCallback(async () => {
    if (!stateRef.current.isContinuousMode) {
      console.warn("Not in continuous mode");
      return;
    }
    setState({ isProcessing: true });
    try {
      await speaker.manualStopContinuous();
    } catch (err) {
      console.error("Manual stop error:", err);
      setState({ error: `Failed to manually stop: ${messageOf(err)}`, isProcessing: false });
    }
  }, [setState]);

  const ignoreContinuousRecording = useCallback(async () => {
    const s = stateRef.current;
    if (!s.isContinuousMode || !s.isRecordingInContinuousMode) return;
    try {
      await speaker.stopSystemAudioCapture();
      setState({ recordingProgress: 0, isProcessing: false, isRecordingInContinuousMode: false });
    } catch (err) {
      console.error("Failed to ignore recording:", err);
      setState({ error: `Failed to ignore recording: ${messageOf(err)}` });
    }
  }, [setState]);

  // ---- settings ----

  const updateVadConfiguration = useCallback(
    (config: VadConfig) => {
      const before = stateRef.current.vadConfig;
      const modeChange =
        capturingRef.current && before.enabled !== config.enabled
          ? { isContinuousMode: !config.enabled, ...(config.enabled ? {} : { isRecordingInContinuousMode: false }) }
          : {};
      setState({ vadConfig: config, ...modeChange });
      writeVadConfig(config);
      speaker.updateVadConfig(config).catch((err) => console.error("Failed to update VAD config:", err));
    },
    [setState],
  );

  const setContext = useCallback(
    (change: Partial<Pick<SystemAudioState, "useSystemPrompt" | "contextContent">>) => {
      const s = stateRef.current;
      const next = { useSystemPrompt: s.useSystemPrompt, contextContent: s.contextContent, ...change };
      stateRef.current = { ...s, ...next };
      setState(next);
      writeSystemAudioContext(next);
    },
    [setState],
  );
  const setUseSystemPrompt = useCallback((value: boolean) => setContext({ useSystemPrompt: value }), [setContext]);
  const setContextContent = useCallback((value: string) => setContext({ contextContent: value }), [setContext]);

  const setQuickActions = useCallback(
    (actions: string[]) => {
      stateRef.current = { ...stateRef.current, quickActions: actions };
      setState({ quickActions: actions });
      writeQuickActions(actions);
    },
    [setState],
  );
  const addQuickAction = useCallback(
    (action: string) => {
      const list = stateRef.current.quickActions;
      if (!action || list.includes(action)) return;
      setQuickActions([...list, action]);
    },
    [setQuickActions],
  );
  const removeQuickAction = useCallback(
    (action: string) => setQuickActions(stateRef.current.quickActions.filter((a) => a !== action)),
    [setQuickActions],
  );

  const handleQuickActionClick = useCallback(
    async (action: string) => {
      setState({ error: "" });
      const s = stateRef.current;
      const systemPrompt = systemPromptNow();
      const history: History = historyOf(s.conversation);
      const transcription = s.lastTranscription;
      const newest = oldestFirst(s.conversation.messages).at(-1);
      if (transcription.trim() && (!newest || newest.content !== transcription)) {
        const time = Date.now();
        history.push({ role: "user", content: transcription });
        setState((st) => ({ conversation: withUserMessage(st.conversation, transcription, time) }));
      }
      await answer(action, systemPrompt, history, []);
    },
    [answer, setState, systemPromptNow],
  );

  // ---- screenshot ----

  const takeScreenshot = useCallback(async () => {
    setState({ isTakingScreenshot: true });
    try {
      const png = await capture.captureToBase64();
      setState({ screenshot: png });
    } catch (err) {
      console.error("Failed to capture screenshot:", err);
    } finally {
      setState({ isTakingScreenshot: false });
    }
  }, [setState]);
  const dropScreenshot = useCallback(() => setState({ screenshot: "" }), [setState]);

  // ---- automatic behaviour ----

  // Saving: gathered over CONVERSATION_SAVE_DEBOUNCE_MS, stored in time order.
  const { conversation } = state;
  useEffect(() => {
    saveQueue.current.schedule(isSavable(conversation) ? conversation : null);
  }, [conversation]);

  // The panel is open while something is on or shown.
  const hasAnswer = state.lastAIResponse !== "";
  const shouldOpen =
    state.capturing || state.setupRequired || state.isAIProcessing || hasAnswer || state.error !== "";
  useEffect(() => {
    setState({ isPopoverOpen: shouldOpen });
    void resizeWindow(shouldOpen);
  }, [shouldOpen, setState, resizeWindow]);

  // Detection follows a change of the chosen output device.
  const outputId = app.selectedAudioDevices.output.id;
  useEffect(() => {
    if (!capturingRef.current || stateRef.current.isContinuousMode) return;
    if (startedDevice.current === null || startedDevice.current === outputId) return;
    startDetection().catch((err) => setState({ error: messageOf(err) }));
  }, [outputId, setState, startDetection]);

  // Keys while the panel is open.
  const { isPopoverOpen } = state;
  useEffect(() => {
    if (!isPopoverOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        const area = scrollAreaRef.current;
        if (!area) return;
        e.preventDefault();
        area.scrollBy?.({ top: e.key === "ArrowDown" ? SCROLL_STEP_PX : -SCROLL_STEP_PX, behavior: "smooth" });
        return;
      }
      const s = stateRef.current;
      if (!s.isContinuousMode || s.isProcessing || s.isAIProcessing) return;
      const recording = s.isRecordingInContinuousMode;
      // Typing into a field of the panel (a quick action, the context) never starts or sends a recording.
      if (e.key === "Enter" && !e.shiftKey && !e.metaKey && !e.ctrlKey && !isTextField(e.target)) {
        e.preventDefault();
        void (recording ? manualStopAndSend() : startContinuousRecording());
      } else if (e.key === "Escape" && recording) {
        e.preventDefault();
        void ignoreContinuousRecording();
      } else if (e.key === " " && !e.metaKey && !e.ctrlKey && !recording && !isTextField(e.target)) {
        e.preventDefault();
        void startContinuousRecording();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isPopoverOpen, ignoreContinuousRecording, manualStopAndSend, startContinuousRecording]);

  // The shortcut switches the assistant on and off.
  useEffect(() => {
    shortcuts.registerSystemAudioCallback(() => {
      void (capturingRef.current ? stopCapture() : startCapture());
    });
  }, [shortcuts, startCapture, stopCapture]);

  // The core's events, for the module's life.
  const handleClipRef = useRef(handleClip);
  handleClipRef.current = handleClip;
  useEffect(() => {
    let active = true;
    const stops: UnlistenFn[] = [];
    const keep = (stop: UnlistenFn) => (active ? stops.push(stop) : stop());
    listen(speaker.SPEECH_DETECTED_EVENT, (payload) => void handleClipRef.current(payload)).then(keep, (err) => {
      console.error("Failed to setup speech listener:", err);
      setState({ error: "Failed to setup speech listener" });
    });
    Promise.all([
      listen("continuous-recording-start", () => setState({ recordingProgress: 0, isRecordingInContinuousMode: true })),
      listen<number>("recording-progress", (seconds) => setState({ recordingProgress: Number(seconds) || 0 })),
      // The recording's clip came before this event: a Stop & Send whose clip never came is over too.
      listen("continuous-recording-stopped", () =>
        setState({ recordingProgress: 0, isRecordingInContinuousMode: false, isProcessing: clipsInFlight.current > 0 }),
      ),
      listen<string>("audio-encoding-error", (message) => {
        console.error("Audio encoding error:", message);
        setState({
          error: `Failed to process audio: ${message}`,
          isProcessing: clipsInFlight.current > 0,
          isAIProcessing: false,
          isRecordingInContinuousMode: false,
        });
      }),
      listen<string>("speech-discarded", (reason) => console.log("Speech discarded:", reason)),
      // The capture ended by itself (the output device or the sound server went
      // away): the run is over, its reason shows, and a start works again.
      listen("capture-started", () => (listenOwnsCapture.current = false)),
      listen("listen-capture-started", () => (listenOwnsCapture.current = true)),
      listen(speaker.CAPTURE_STOPPED_EVENT, (payload) => {
        const reason = speaker.captureEndReason(payload);
        // Listen mode shows the end of its own capture.
        if (reason === null || !capturingRef.current || listenOwnsCapture.current) return;
        capturingRef.current = false;
        startedDevice.current = null;
        endedRun.current = { run: runRef.current, reason };
        setState({
          capturing: false,
          isContinuousMode: false,
          isRecordingInContinuousMode: false,
          recordingProgress: 0,
          error: reason,
          isPopoverOpen: true,
        });
      }),
    ]).then(
      (list) => list.forEach(keep),
      (err) => console.error("Failed to setup continuous recording listeners:", err),
    );
    return () => {
      active = false;
      stops.forEach((stop) => stop());
    };
  }, [setState]);

  // Unmount: the answer ends, a waiting save is written, the capture stops.
  useEffect(() => {
    const queue = saveQueue.current;
    return () => {
      answerController.current?.abort();
      answerController.current = null;
      queue.flush();
      if (capturingRef.current) {
        capturingRef.current = false;
        runRef.current += 1;
      }
      speaker.stopSystemAudioCapture().catch(() => undefined);
    };
  }, []);

  return {
    ...state,
    startCapture,
    stopCapture,
    setIsPopoverOpen: (open: boolean) => setState({ isPopoverOpen: open }),
    startNewConversation,
    handleQuickActionClick,
    addQuickAction,
    removeQuickAction,
    setIsManagingQuickActions: (value: boolean) => setState({ isManagingQuickActions: value }),
    setShowQuickActions: (value: boolean) => setState({ showQuickActions: value }),
    setUseSystemPrompt,
    setContextContent,
    updateVadConfiguration,
    startContinuousRecording,
    manualStopAndSend,
    ignoreContinuousRecording,
    takeScreenshot,
    dropScreenshot,
    resizeWindow,
    scrollAreaRef,
  };
}

export type SystemAudio = ReturnType<typeof useSystemAudio>;
