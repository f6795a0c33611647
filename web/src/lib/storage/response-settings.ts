// Response length, answer language and auto scroll.
import { DEFAULT_AUTO_SCROLL, DEFAULT_LANGUAGE, DEFAULT_RESPONSE_LENGTH, STORAGE_KEYS } from "@/config/constants";
import { readJsonRecord, writeJsonRecord } from "./json-record";

export interface ResponseSettings {
  /** An id of RESPONSE_LENGTHS. */
  responseLength: string;
  /** An id of LANGUAGES. */
  language: string;
  autoScroll: boolean;
}

export const DEFAULT_RESPONSE_SETTINGS: ResponseSettings = {
  responseLength: DEFAULT_RESPONSE_LENGTH,
  language: DEFAULT_LANGUAGE,
  autoScroll: DEFAULT_AUTO_SCROLL,
};

function nonEmptyText(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

function fromStored(stored: Record<string, unknown>): ResponseSettings {
  return {
    responseLength: nonEmptyText(stored.responseLength, DEFAULT_RESPONSE_LENGTH),
    language: nonEmptyText(stored.language, DEFAULT_LANGUAGE),
    autoScroll: typeof stored.autoScroll === "boolean" ? stored.autoScroll : DEFAULT_AUTO_SCROLL,
  };
}

export function getResponseSettings(): ResponseSettings {
  return readJsonRecord(
    STORAGE_KEYS.RESPONSE_SETTINGS,
    DEFAULT_RESPONSE_SETTINGS,
    fromStored,
    "Failed to get response settings:",
  );
}

export function setResponseSettings(settings: ResponseSettings): void {
  writeJsonRecord(STORAGE_KEYS.RESPONSE_SETTINGS, settings, "Failed to save response settings:");
}

function replaceField<K extends keyof ResponseSettings>(name: K, value: ResponseSettings[K]): ResponseSettings {
  const settings = { ...getResponseSettings(), [name]: value };
  setResponseSettings(settings);
  return settings;
}

export const updateResponseLength = (responseLength: string): ResponseSettings =>
  replaceField("responseLength", responseLength);

export const updateLanguage = (language: string): ResponseSettings => replaceField("language", language);

export const updateAutoScroll = (autoScroll: boolean): ResponseSettings => replaceField("autoScroll", autoScroll);
