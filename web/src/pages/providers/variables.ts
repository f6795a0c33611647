// Names and labels of a template's placeholders on the provider cards.
import type { Provider } from "@/config/providers";
import type { ConfiguredVariablesEntry } from "@/lib/storage";

/** Placeholders the engines fill themselves; the user never enters them. */
export const NON_CONFIG_VARS: readonly string[] = ["SYSTEM_PROMPT", "TEXT", "IMAGE", "AUDIO", "OPTIONS"];

/** The distinct placeholder names the user enters, in order of first appearance. */
export function extractConfigurableVars(template: string): string[] {
  const names: string[] = [];
  for (const m of template.matchAll(/\{\{([A-Za-z0-9_]+)\}\}/g)) {
    const name = m[1];
    if (!NON_CONFIG_VARS.includes(name) && !names.includes(name)) names.push(name);
  }
  return names;
}

const LABELS: Record<string, string> = {
  API_KEY: "API Key",
  MODEL: "Model Name",
  PROJECT_ID: "Project ID",
  REGION: "Region",
  BASE_URL: "Base URL",
};

export function getVarLabel(name: string): string {
  return LABELS[name] ?? name.replaceAll("_", " ");
}

/** "elevenlabs-stt" → "Elevenlabs Stt". */
export function getProviderDisplayName(id: string): string {
  return id
    .split(/[-_]/)
    .filter((p) => p !== "")
    .map((p) => p.charAt(0).toUpperCase() + p.slice(1))
    .join(" ");
}

export function cardName(provider: Provider): string {
  return provider.name || getProviderDisplayName(provider.id) || "Unknown";
}

/** Whether every placeholder the user enters has a non-blank stored value. */
export function isConfigured(provider: Provider, all: Record<string, ConfiguredVariablesEntry>): boolean {
  const names = extractConfigurableVars(provider.curl);
  const stored = all[provider.id]?.variables;
  return names.length > 0 && stored !== undefined && names.every((n) => (stored[n] ?? "").trim() !== "");
}
