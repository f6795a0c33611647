// Providers the user added, kept in local storage as JSON lists.
//
// These functions use localStorage directly (inside try/catch) rather than
// safeLocalStorage, because a failed write must be reported to the caller
// (add answers null, remove answers false).
import { STORAGE_KEYS } from "@/config/constants";
import type { Provider } from "@/config/providers";
import { parseCurl } from "@/lib/curl";

export type CustomProviderFields = Omit<Provider, "id" | "isCustom">;

interface ListStore {
  key: string;
  keep: (entry: Record<string, unknown>) => boolean;
  newId: () => string;
  texts: { get: string; set: string; add: string; remove: string };
}

const isEntry = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const AI_STORE: ListStore = {
  key: STORAGE_KEYS.CUSTOM_AI_PROVIDERS,
  keep: (e) => Boolean(e.id) && e.isCustom === true && typeof e.curl === "string",
  newId: () => `custom-${Date.now()}-${Math.random().toString(36).slice(2, 11)}`,
  texts: {
    get: "Error retrieving custom AI providers:",
    set: "Error setting custom AI providers:",
    add: "Error adding custom AI provider:",
    remove: "Error removing custom AI provider:",
  },
};

const STT_STORE: ListStore = {
  key: STORAGE_KEYS.CUSTOM_SPEECH_PROVIDERS,
  keep: (e) => Boolean(e.id) && e.isCustom === true,
  newId: () => `custom-stt-${Date.now()}`,
  texts: {
    get: "Error retrieving custom STT providers:",
    set: "Error setting custom STT providers:",
    add: "Error adding custom STT provider:",
    remove: "Error removing custom STT provider:",
  },
};

function readList(store: ListStore): Provider[] {
  try {
    const text = localStorage.getItem(store.key);
    if (text === null) return [];
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) throw new Error(`${store.key} does not hold a list`);
    return parsed.filter((e): e is Record<string, unknown> => isEntry(e) && store.keep(e)) as unknown as Provider[];
  } catch (err) {
    console.error(store.texts.get, err);
    return [];
  }
}

/** Stores the whole list; throws when storage refuses. */
function writeList(store: ListStore, list: Provider[]): void {
  localStorage.setItem(store.key, JSON.stringify(list));
}

function setList(store: ListStore, list: Provider[]): void {
  try {
    writeList(store, list);
  } catch (err) {
    console.error(store.texts.set, err);
  }
}

function addTo(store: ListStore, fields: CustomProviderFields): Provider | null {
  try {
    const record: Provider = { ...fields, id: store.newId(), isCustom: true };
    writeList(store, [...readList(store), record]);
    return record;
  } catch (err) {
    console.error(store.texts.add, err);
    return null;
  }
}

function removeFrom(store: ListStore, id: string): boolean {
  try {
    const list = readList(store);
    const rest = list.filter((p) => p.id !== id);
    if (rest.length === list.length) return false;
    writeList(store, rest);
    return true;
  } catch (err) {
    console.error(store.texts.remove, err);
    return false;
  }
}

export const getCustomAiProviders = (): Provider[] => readList(AI_STORE);
export const setCustomAiProviders = (list: Provider[]): void => setList(AI_STORE, list);
export const addCustomAiProvider = (fields: CustomProviderFields): Provider | null => addTo(AI_STORE, fields);
export const removeCustomAiProvider = (id: string): boolean => removeFrom(AI_STORE, id);

export const getCustomSttProviders = (): Provider[] => readList(STT_STORE);
export const setCustomSttProviders = (list: Provider[]): void => setList(STT_STORE, list);
export const addCustomSttProvider = (fields: CustomProviderFields): Provider | null => addTo(STT_STORE, fields);
export const removeCustomSttProvider = (id: string): boolean => removeFrom(STT_STORE, id);

export type CustomProviderKind = "AI" | "STT";

function parsesAsTemplate(curl: unknown): boolean {
  if (typeof curl !== "string") return false;
  try {
    parseCurl(curl);
    return true;
  } catch {
    return false;
  }
}

/**
 * The custom providers to offer, from the stored text of one list: entries
 * whose template parses, each marked custom. Speech-to-text templates of
 * earlier versions named the audio placeholder AUDIO_BASE64; it becomes AUDIO.
 */
export function validateAndProcessCurlProviders(text: string | null | undefined, kind: CustomProviderKind): Provider[] {
  if (text === null || text === undefined) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    console.warn(`Failed to parse custom ${kind} providers`, err);
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const out: Provider[] = [];
  for (const entry of parsed) {
    if (!isEntry(entry) || !parsesAsTemplate(entry.curl)) continue;
    const curl = kind === "STT" ? (entry.curl as string).replaceAll("AUDIO_BASE64", "AUDIO") : (entry.curl as string);
    out.push({ ...(entry as unknown as Provider), curl, isCustom: true });
  }
  return out;
}
