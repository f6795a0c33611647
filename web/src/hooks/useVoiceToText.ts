// Dictation in the overlay: the voice-to-text shortcut and the bar's button.
import { useCallback, useEffect, useRef, useState } from "react";
import { STORAGE_KEYS } from "@/config/constants";
import { useAppContext } from "@/contexts";
import { afterNextPaint } from "@/lib/after-paint";
import { prepareRecording } from "@/lib/audio";
import { createDictation, dictationServices, type Dictation, type DictationView } from "@/lib/dictation";
import { getVoiceToTextConfig } from "@/lib/storage";
import { useGlobalShortcuts } from "./useGlobalShortcuts";

export interface VoiceToText extends DictationView {
  toggleRecording: () => void;
  enabled: boolean;
}

const IDLE_VIEW: DictationView = { iconState: "idle", lastTranscription: "", errorMessage: null };

export function useVoiceToText(): VoiceToText {
  const { allSttProviders } = useAppContext();
  const { registerVoiceToTextPressedCallback, registerVoiceToTextReleasedCallback } = useGlobalShortcuts();
  const [view, setView] = useState<DictationView>(IDLE_VIEW);
  const [enabled, setEnabled] = useState(() => getVoiceToTextConfig().enabled);

  const providersRef = useRef(allSttProviders);
  providersRef.current = allSttProviders;
  const enabledRef = useRef(enabled);
  enabledRef.current = enabled;
  const dictationRef = useRef<Dictation | null>(null);

  useEffect(() => {
    const dictation = createDictation(
      dictationServices(
        () => providersRef.current,
        () => enabledRef.current,
      ),
      setView,
    );
    dictationRef.current = dictation;
    return () => {
      dictation.dispose();
      if (dictationRef.current === dictation) dictationRef.current = null;
    };
  }, []);

  // Another window (the settings page) switched voice-to-text on or off.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key !== STORAGE_KEYS.VOICE_TO_TEXT_CONFIG) return;
      const next = getVoiceToTextConfig().enabled;
      enabledRef.current = next;
      setEnabled(next);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);

  // While voice-to-text is on, the recorder is made ready once the bar has been drawn,
  // so that the first press records from the moment the microphone opens.
  useEffect(() => {
    if (enabled) afterNextPaint(() => void prepareRecording());
  }, [enabled]);

  useEffect(() => {
    registerVoiceToTextPressedCallback(() => dictationRef.current?.press());
    registerVoiceToTextReleasedCallback(() => dictationRef.current?.release());
  }, [registerVoiceToTextPressedCallback, registerVoiceToTextReleasedCallback]);

  const toggleRecording = useCallback(() => dictationRef.current?.toggleRecording(), []);

  return { ...view, toggleRecording, enabled };
}
