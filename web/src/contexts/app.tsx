// The settings that many pages of a window share: provider selections, the
// system prompt, the screenshot and window settings. Pushes the window
// settings to the core, performs the first-start set-up and follows changes
// made in the other window through storage events.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS, type Provider } from "@/config/providers";
import { DEFAULT_SYSTEM_PROMPT, STORAGE_KEYS } from "@/config/constants";
import { appWindow, autostart, windowLabel } from "@/lib/core";
import { getPlatform } from "@/lib/database";
import {
  DEFAULT_CUSTOMIZABLE_STATE,
  DEFAULT_SCREENSHOT_CONFIG,
  DEFAULT_SELECTED_AUDIO_DEVICES,
  EMPTY_PROVIDER_SELECTION,
  getCustomizableState,
  readProviderSelection,
  readScreenshotConfig,
  readSelectedAudioDevices,
  safeLocalStorage,
  setCustomizableState,
  updateAlwaysOnTop,
  updateAppIconVisibility,
  updateAutostart,
  updateCursorType,
  updateInvisibleMode,
  writeProviderSelection,
  type CursorType,
  type CustomizableState,
  type ProviderSelection,
  type ScreenshotConfig,
  type SelectedAudioDevices,
} from "@/lib/storage";
import { validateAndProcessCurlProviders } from "@/lib/storage/custom-providers";
import { applyCursorType } from "./cursor";
import { runFirstStart, sendWindowSettings } from "./window-start";

export interface AppContextValue {
  systemPrompt: string;
  setSystemPrompt: (prompt: string) => void;
  allAiProviders: Provider[];
  customAiProviders: Provider[];
  selectedAIProvider: ProviderSelection;
  onSetSelectedAIProvider: (selection: ProviderSelection) => void;
  selectedImageProvider: ProviderSelection;
  onSetSelectedImageProvider: (selection: ProviderSelection) => void;
  allSttProviders: Provider[];
  customSttProviders: Provider[];
  selectedSttProvider: ProviderSelection;
  onSetSelectedSttProvider: (selection: ProviderSelection) => void;
  screenshotConfiguration: ScreenshotConfig;
  setScreenshotConfiguration: (config: ScreenshotConfig) => void;
  customizable: CustomizableState;
  toggleAppIconVisibility: (visible: boolean) => Promise<void>;
  toggleAlwaysOnTop: (enabled: boolean) => Promise<void>;
  toggleInvisibleMode: (enabled: boolean) => Promise<void>;
  toggleAutostart: (enabled: boolean) => Promise<void>;
  setCursorType: (type: CursorType) => void;
  /**
   * True when the core answered that it cannot keep the windows out of screen
   * captures (X11 has no way to): the overlay then warns that it is visible.
   */
  contentProtectionUnavailable: boolean;
  loadData: () => void;
  selectedAudioDevices: SelectedAudioDevices;
  setSelectedAudioDevices: (devices: SelectedAudioDevices) => void;
  useDifferentImageModel: boolean;
  setUseDifferentImageModel: (enabled: boolean) => void;
}

const AppContext = createContext<AppContextValue | null>(null);

/** Keys written by the other window that make this one reload its state. */
const RELOAD_KEYS: readonly string[] = [
  STORAGE_KEYS.CUSTOM_AI_PROVIDERS,
  STORAGE_KEYS.SELECTED_AI_PROVIDER,
  STORAGE_KEYS.CUSTOM_SPEECH_PROVIDERS,
  STORAGE_KEYS.SELECTED_STT_PROVIDER,
  STORAGE_KEYS.SYSTEM_PROMPT,
  STORAGE_KEYS.SCREENSHOT_CONFIG,
  STORAGE_KEYS.CUSTOMIZABLE,
  STORAGE_KEYS.SELECTED_AUDIO_DEVICES,
];

interface StoredState {
  systemPrompt?: string;
  screenshotConfiguration?: ScreenshotConfig;
  customAiProviders: Provider[];
  customSttProviders: Provider[];
  selectedAIProvider?: ProviderSelection;
  selectedImageProvider?: ProviderSelection;
  selectedSttProvider?: ProviderSelection;
  customizable: CustomizableState;
  selectedAudioDevices?: SelectedAudioDevices;
}

/** Reads everything the context keeps; fields left out keep their current value. */
function readStoredState(): StoredState {
  const prompt = safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT);
  const customizable = getCustomizableState();
  try {
    const stored = safeLocalStorage.getItem(STORAGE_KEYS.CUSTOMIZABLE);
    if (stored === null) setCustomizableState(customizable);
    else if (!("autostart" in (JSON.parse(stored) as object))) setCustomizableState(customizable);
  } catch (err) {
    console.debug("Failed to check customizable state schema:", err);
  }
  return {
    systemPrompt: prompt ? prompt : undefined,
    screenshotConfiguration: readScreenshotConfig() ?? undefined,
    customAiProviders: validateAndProcessCurlProviders(
      safeLocalStorage.getItem(STORAGE_KEYS.CUSTOM_AI_PROVIDERS),
      "AI",
    ),
    customSttProviders: validateAndProcessCurlProviders(
      safeLocalStorage.getItem(STORAGE_KEYS.CUSTOM_SPEECH_PROVIDERS),
      "STT",
    ),
    selectedAIProvider: readProviderSelection(STORAGE_KEYS.SELECTED_AI_PROVIDER) ?? undefined,
    selectedImageProvider: readProviderSelection(STORAGE_KEYS.SELECTED_IMAGE_PROVIDER) ?? undefined,
    selectedSttProvider: readProviderSelection(STORAGE_KEYS.SELECTED_STT_PROVIDER) ?? undefined,
    customizable,
    selectedAudioDevices: readSelectedAudioDevices() ?? undefined,
  };
}

function sameSelection(a: ProviderSelection, b: ProviderSelection): boolean {
  return a.provider === b.provider && JSON.stringify(a.variables) === JSON.stringify(b.variables);
}

export function AppProvider({ children }: { children: ReactNode }) {
  const label = windowLabel();
  const initial = useRef<StoredState | null>(null);
  initial.current ??= readStoredState();
  const start = initial.current;

  const [systemPrompt, setSystemPrompt] = useState(start.systemPrompt ?? DEFAULT_SYSTEM_PROMPT);
  const [screenshotConfiguration, setScreenshotConfiguration] = useState(
    start.screenshotConfiguration ?? DEFAULT_SCREENSHOT_CONFIG,
  );
  const [customAiProviders, setCustomAiProviders] = useState(start.customAiProviders);
  const [customSttProviders, setCustomSttProviders] = useState(start.customSttProviders);
  const [selectedAIProvider, setSelectedAIProvider] = useState(start.selectedAIProvider ?? EMPTY_PROVIDER_SELECTION);
  const [selectedImageProvider, setSelectedImageProvider] = useState(
    start.selectedImageProvider ?? EMPTY_PROVIDER_SELECTION,
  );
  const [selectedSttProvider, setSelectedSttProvider] = useState(start.selectedSttProvider ?? EMPTY_PROVIDER_SELECTION);
  const [customizable, setCustomizable] = useState<CustomizableState>(start.customizable ?? DEFAULT_CUSTOMIZABLE_STATE);
  const [selectedAudioDevices, setSelectedAudioDevices] = useState(
    start.selectedAudioDevices ?? DEFAULT_SELECTED_AUDIO_DEVICES,
  );
  const [useDifferentImageModel, setUseDifferentImageModelState] = useState(
    () => safeLocalStorage.getItem(STORAGE_KEYS.USE_DIFFERENT_IMAGE_MODEL) === "true",
  );
  const [contentProtectionUnavailable, setContentProtectionUnavailable] = useState(false);

  const allAiProviders = useMemo(() => [...AI_PROVIDERS, ...customAiProviders], [customAiProviders]);
  const allSttProviders = useMemo(() => [...SPEECH_TO_TEXT_PROVIDERS, ...customSttProviders], [customSttProviders]);

  const loadData = useCallback(() => {
    const s = readStoredState();
    if (s.systemPrompt !== undefined) setSystemPrompt(s.systemPrompt);
    if (s.screenshotConfiguration) setScreenshotConfiguration(s.screenshotConfiguration);
    setCustomAiProviders(s.customAiProviders);
    setCustomSttProviders(s.customSttProviders);
    if (s.selectedAIProvider) setSelectedAIProvider(s.selectedAIProvider);
    if (s.selectedImageProvider) setSelectedImageProvider(s.selectedImageProvider);
    if (s.selectedSttProvider) setSelectedSttProvider(s.selectedSttProvider);
    setCustomizable(s.customizable);
    applyCursorType(s.customizable.cursor.type, label, getPlatform());
    if (s.selectedAudioDevices) setSelectedAudioDevices(s.selectedAudioDevices);
  }, [label]);

  // The window settings, at mount and whenever they change. A refused content
  // protection is remembered so that the overlay can warn.
  const settingsKey = JSON.stringify(customizable);
  useEffect(() => {
    sendWindowSettings(JSON.parse(settingsKey) as CustomizableState, setContentProtectionUnavailable);
  }, [settingsKey]);

  // First-start set-up and the move of provider variables, once per page.
  useEffect(() => {
    applyCursorType(start.customizable.cursor.type, label, getPlatform());
    runFirstStart(label, setSystemPrompt);
  }, [label, start]);

  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key !== null && RELOAD_KEYS.includes(e.key)) loadData();
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [loadData]);

  // Persistence of the selections; an emptied AI or speech selection leaves the stored one.
  useEffect(() => {
    if (selectedAIProvider.provider) writeProviderSelection(STORAGE_KEYS.SELECTED_AI_PROVIDER, selectedAIProvider);
  }, [selectedAIProvider]);
  useEffect(() => {
    if (selectedSttProvider.provider) writeProviderSelection(STORAGE_KEYS.SELECTED_STT_PROVIDER, selectedSttProvider);
  }, [selectedSttProvider]);
  useEffect(() => {
    if (selectedImageProvider.provider)
      writeProviderSelection(STORAGE_KEYS.SELECTED_IMAGE_PROVIDER, selectedImageProvider);
    else safeLocalStorage.removeItem(STORAGE_KEYS.SELECTED_IMAGE_PROVIDER);
  }, [selectedImageProvider]);

  const selector = useCallback(
    (list: Provider[], warning: string, set: (s: ProviderSelection) => void) => (selection: ProviderSelection) => {
      if (selection.provider && !list.some((p) => p.id === selection.provider)) {
        console.warn(warning + selection.provider);
        return;
      }
      const next = { provider: selection.provider, variables: selection.variables ?? {} };
      set(next);
    },
    [],
  );
  const keepIfSame = (set: (f: (prev: ProviderSelection) => ProviderSelection) => void) => (next: ProviderSelection) =>
    set((prev) => (sameSelection(prev, next) ? prev : next));

  const onSetSelectedAIProvider = useMemo(
    () => selector(allAiProviders, "Invalid AI provider ID: ", keepIfSame(setSelectedAIProvider)),
    [selector, allAiProviders],
  );
  const onSetSelectedImageProvider = useMemo(
    () => selector(allAiProviders, "Invalid Image provider ID: ", keepIfSame(setSelectedImageProvider)),
    [selector, allAiProviders],
  );
  const onSetSelectedSttProvider = useMemo(
    () => selector(allSttProviders, "Invalid STT provider ID: ", keepIfSame(setSelectedSttProvider)),
    [selector, allSttProviders],
  );

  const windowSetting = useCallback(
    (update: (v: boolean) => CustomizableState, send: (v: boolean) => Promise<void>, failure: string) =>
      async (value: boolean) => {
        try {
          setCustomizable(update(value));
          await send(value);
          loadData();
        } catch (err) {
          console.error(failure, err);
        }
      },
    [loadData],
  );
  const toggleAppIconVisibility = useMemo(
    () =>
      windowSetting(updateAppIconVisibility, appWindow.setAppIconVisibility, "Failed to toggle app icon visibility:"),
    [windowSetting],
  );
  const toggleAlwaysOnTop = useMemo(
    () => windowSetting(updateAlwaysOnTop, appWindow.setAlwaysOnTop, "Failed to toggle always on top:"),
    [windowSetting],
  );
  const toggleInvisibleMode = useMemo(
    () => windowSetting(updateInvisibleMode, appWindow.setContentProtected, "Failed to toggle invisible mode:"),
    [windowSetting],
  );

  const toggleAutostart = useCallback(
    async (enabled: boolean) => {
      try {
        setCustomizable(updateAutostart(enabled));
        await (enabled ? autostart.enable() : autostart.disable());
        loadData();
      } catch (err) {
        console.error("Failed to toggle autostart:", err);
        setCustomizable(updateAutostart(!enabled));
      }
    },
    [loadData],
  );

  const setCursorType = useCallback(
    (type: CursorType) => {
      setCustomizable((prev) => ({ ...prev, cursor: { type } }));
      applyCursorType(type, label, getPlatform());
      updateCursorType(type);
      loadData();
    },
    [label, loadData],
  );

  const setUseDifferentImageModel = useCallback((enabled: boolean) => {
    setUseDifferentImageModelState(enabled);
    safeLocalStorage.setItem(STORAGE_KEYS.USE_DIFFERENT_IMAGE_MODEL, enabled ? "true" : "false");
    if (!enabled) setSelectedImageProvider(EMPTY_PROVIDER_SELECTION);
  }, []);

  const value: AppContextValue = {
    systemPrompt,
    setSystemPrompt,
    allAiProviders,
    customAiProviders,
    selectedAIProvider,
    onSetSelectedAIProvider,
    selectedImageProvider,
    onSetSelectedImageProvider,
    allSttProviders,
    customSttProviders,
    selectedSttProvider,
    onSetSelectedSttProvider,
    screenshotConfiguration,
    setScreenshotConfiguration,
    customizable,
    toggleAppIconVisibility,
    toggleAlwaysOnTop,
    toggleInvisibleMode,
    toggleAutostart,
    setCursorType,
    contentProtectionUnavailable,
    loadData,
    selectedAudioDevices,
    setSelectedAudioDevices,
    useDifferentImageModel,
    setUseDifferentImageModel,
  };
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

export function useAppContext(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useAppContext must be used within an AppProvider");
  return value;
}

/** Whether the overlay must warn that screen sharing shows it. */
export function showsVisibleWarning(
  c: Pick<AppContextValue, "customizable" | "contentProtectionUnavailable">,
): boolean {
  return !c.customizable.invisibleMode.isEnabled || c.contentProtectionUnavailable;
}
