// The chosen microphone and output device.
import { STORAGE_KEYS } from "@/config/constants";
import { isPlainObject } from "./json-record";
import { safeLocalStorage } from "./safe-local-storage";

export interface AudioDeviceChoice {
  id: string;
  name: string;
}

export interface SelectedAudioDevices {
  input: AudioDeviceChoice;
  output: AudioDeviceChoice;
}

export const DEFAULT_SELECTED_AUDIO_DEVICES: SelectedAudioDevices = {
  input: { id: "", name: "" },
  output: { id: "", name: "" },
};

function deviceChoice(value: unknown): AudioDeviceChoice {
  const v = isPlainObject(value) ? value : {};
  return {
    id: typeof v.id === "string" ? v.id : "",
    name: typeof v.name === "string" ? v.name : "",
  };
}

/** The stored choice, or null when none is stored or it cannot be read (then a warning is logged). */
export function readSelectedAudioDevices(): SelectedAudioDevices | null {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SELECTED_AUDIO_DEVICES);
  if (text === null) return null;
  try {
    const stored: unknown = JSON.parse(text);
    if (!isPlainObject(stored)) throw new Error("not an object");
    return { input: deviceChoice(stored.input), output: deviceChoice(stored.output) };
  } catch (err) {
    console.warn("Failed to parse selected audio devices", err);
    return null;
  }
}

export function writeSelectedAudioDevices(devices: SelectedAudioDevices): void {
  safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_AUDIO_DEVICES, JSON.stringify(devices));
}
