// The assistant's settings: the voice-activity settings the core captures
// with, and the system prompt or custom context its answers are asked with.
// Each change is kept in storage.
import { useCallback, useRef, useState } from "react";
import { useAppContext } from "@/contexts";
import { speaker, type VadConfig } from "@/lib/core";
import { readSystemAudioContext, readVadConfig, writeSystemAudioContext, writeVadConfig } from "@/lib/storage";
import { answerSystemPrompt } from "@/lib/system-audio";
import { useLatest } from "../useLatest";

interface PromptChoice {
  useSystemPrompt: boolean;
  contextContent: string;
}

export function useSystemAudioSettings() {
  const app = useAppContext();
  const [vadConfig, setVadConfig] = useState<VadConfig>(readVadConfig);
  const [prompt, setPrompt] = useState<PromptChoice>(readSystemAudioContext);
  const vadConfigRef = useLatest(vadConfig);
  const appPrompt = useLatest(app.systemPrompt);
  /** The choice as last rendered, or as last changed since: a second change builds on the first. */
  const promptRef = useRef(prompt);
  promptRef.current = prompt;

  const updateVadConfig = useCallback((config: VadConfig) => {
    setVadConfig(config);
    writeVadConfig(config);
    speaker.updateVadConfig(config).catch((err) => console.error("Failed to update VAD config:", err));
  }, []);

  const changePrompt = useCallback((change: Partial<PromptChoice>) => {
    const next = { ...promptRef.current, ...change };
    promptRef.current = next;
    setPrompt(next);
    writeSystemAudioContext(next);
  }, []);
  const setUseSystemPrompt = useCallback((value: boolean) => changePrompt({ useSystemPrompt: value }), [changePrompt]);
  const setContextContent = useCallback((value: string) => changePrompt({ contextContent: value }), [changePrompt]);
  /** A new conversation asks with the application's prompt again (not kept in storage). */
  const backToSystemPrompt = useCallback(() => setPrompt((p) => ({ ...p, useSystemPrompt: true })), []);

  const vadConfigNow = useCallback(() => vadConfigRef.current, [vadConfigRef]);
  /** The system prompt an answer asked now goes with. */
  const systemPromptNow = useCallback(() => {
    const p = promptRef.current;
    return answerSystemPrompt(p.useSystemPrompt, appPrompt.current, p.contextContent);
  }, [appPrompt]);

  return {
    vadConfig,
    useSystemPrompt: prompt.useSystemPrompt,
    contextContent: prompt.contextContent,
    updateVadConfig,
    setUseSystemPrompt,
    setContextContent,
    backToSystemPrompt,
    vadConfigNow,
    systemPromptNow,
  };
}
