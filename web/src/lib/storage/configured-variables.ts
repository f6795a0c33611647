// Provider variables (API keys, model names, ...) kept in the system credential
// store: one item per provider id and kind, holding the JSON text of the
// variables object. AI and speech-to-text providers have separate items, as the
// two catalogues share ids ("groq").
//
// Values must never reach a log line: parse failures of stored text are
// reported without the parser's message, which would quote the text.
import { STORAGE_KEYS } from "@/config/constants";
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "@/config/providers";
import { credentials } from "@/lib/core";
import { getCustomAiProviders, getCustomSttProviders } from "@/lib/storage/custom-providers";
import { isPlainObject } from "./json-record";
import { safeLocalStorage } from "./safe-local-storage";

export type ProviderKind = "ai" | "stt";

export type ProviderVariables = Record<string, string>;

export interface ConfiguredVariablesEntry {
  variables: ProviderVariables;
}

const KINDS: readonly ProviderKind[] = ["ai", "stt"];

/** The credential-store item of one provider's variables. */
export function credentialItemName(providerId: string, kind: ProviderKind): string {
  return `ombrix.provider.${kind}.${providerId}`;
}

/** The variables object held in an item's text, or null when the text is not one. */
function parseVariables(text: string): ProviderVariables | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isPlainObject(parsed)) return null;
  const variables: ProviderVariables = {};
  for (const [name, value] of Object.entries(parsed)) {
    if (typeof value === "string") variables[name] = value;
  }
  return variables;
}

function idsOrNone(read: () => readonly { id: string }[]): string[] {
  try {
    return read().map((p) => p.id);
  } catch (err) {
    console.error("Failed to read custom providers:", err);
    return [];
  }
}

/** Every provider id of one kind: the built-in catalogue, then the custom providers. */
function providerIds(kind: ProviderKind): string[] {
  const ids =
    kind === "ai"
      ? [...AI_PROVIDERS.map((p) => p.id), ...idsOrNone(getCustomAiProviders)]
      : [...SPEECH_TO_TEXT_PROVIDERS.map((p) => p.id), ...idsOrNone(getCustomSttProviders)];
  return [...new Set(ids)];
}

// ---- one-time move out of local storage ----

let migration: Promise<void> | null = null;

/**
 * Moves provider variables that local storage still holds into the credential
 * store. Runs once per window; every other operation of this store waits for it.
 * Never rejects.
 */
export function migrateConfiguredVariables(): Promise<void> {
  migration ??= moveLegacyVariables().catch((err) => {
    console.error("Failed to migrate configured variables:", err);
  });
  return migration;
}

/**
 * The kinds whose item a legacy entry goes to: each kind whose catalogue knows
 * the id (both for "groq"); both when neither does, so that nothing is lost.
 */
function legacyKinds(id: string, known: Record<ProviderKind, Set<string>>): ProviderKind[] {
  const kinds = KINDS.filter((kind) => known[kind].has(id));
  return kinds.length > 0 ? kinds : [...KINDS];
}

/** Saves one provider's legacy variables unless the store already holds an item. Throws on failure. */
async function moveOne(providerId: string, kind: ProviderKind, variables: Record<string, unknown>): Promise<void> {
  const name = credentialItemName(providerId, kind);
  // A failed read rejects here: the provider is skipped, never taken as empty.
  const existing = await credentials.getItem(name);
  if (existing !== null && parseVariables(existing) !== null) return;
  await credentials.saveItem(name, JSON.stringify(variables));
}

async function moveLegacyVariables(): Promise<void> {
  const key = STORAGE_KEYS.CONFIGURED_PROVIDER_VARIABLES;
  const text = safeLocalStorage.getItem(key);
  if (text === null) return;

  let legacy: unknown;
  try {
    legacy = JSON.parse(text);
  } catch {
    legacy = null;
  }
  if (!isPlainObject(legacy)) {
    console.warn("Discarding unreadable legacy provider variables");
    safeLocalStorage.removeItem(key);
    return;
  }

  const known = { ai: new Set(providerIds("ai")), stt: new Set(providerIds("stt")) };
  const notMoved: Record<string, unknown> = {};
  for (const [providerId, entry] of Object.entries(legacy)) {
    if (!isPlainObject(entry) || !isPlainObject(entry.variables)) continue;
    for (const kind of legacyKinds(providerId, known)) {
      try {
        await moveOne(providerId, kind, entry.variables);
      } catch (err) {
        console.error(`Failed to move the ${kind} variables of provider ${providerId}:`, err);
        notMoved[providerId] = entry;
      }
    }
  }

  // Keep only what is still to move, so moved secrets leave local storage now.
  if (Object.keys(notMoved).length === 0) safeLocalStorage.removeItem(key);
  else safeLocalStorage.setItem(key, JSON.stringify(notMoved));
}

// ---- operations ----

/**
 * A provider's variables, or null when none are stored. Rejects when the
 * credential store cannot be read (locked or missing), so that a page can say so.
 */
export async function readConfiguredVariables(
  providerId: string,
  kind: ProviderKind,
): Promise<ProviderVariables | null> {
  await migrateConfiguredVariables();
  const text = await credentials.getItem(credentialItemName(providerId, kind));
  return text === null ? null : parseVariables(text);
}

/** A provider's variables, or null when none are stored or they cannot be read. */
export async function getConfiguredVariables(
  providerId: string,
  kind: ProviderKind,
): Promise<ProviderVariables | null> {
  try {
    return await readConfiguredVariables(providerId, kind);
  } catch (err) {
    console.error(`Failed to read the ${kind} variables of provider ${providerId}:`, err);
    return null;
  }
}

/** Replaces a provider's variables as a whole. Rejects when the store refuses. */
export async function setConfiguredVariables(
  providerId: string,
  variables: ProviderVariables,
  kind: ProviderKind,
): Promise<void> {
  await migrateConfiguredVariables();
  try {
    await credentials.saveItem(credentialItemName(providerId, kind), JSON.stringify(variables));
  } catch (err) {
    console.error(`Failed to save the ${kind} variables of provider ${providerId}:`, err);
    throw toError(err);
  }
}

/** Deletes a provider's variables; removing absent ones succeeds. Rejects when the store refuses. */
export async function removeConfiguredVariables(providerId: string, kind: ProviderKind): Promise<void> {
  await migrateConfiguredVariables();
  try {
    await credentials.removeItem(credentialItemName(providerId, kind));
  } catch (err) {
    console.error(`Failed to remove the ${kind} variables of provider ${providerId}:`, err);
    throw toError(err);
  }
}

/** Every provider of `kind` that has stored variables, by id; unreadable ones count as none. */
export async function getAllConfiguredVariables(kind: ProviderKind): Promise<Record<string, ConfiguredVariablesEntry>> {
  await migrateConfiguredVariables();
  const ids = providerIds(kind);
  const found = await Promise.all(ids.map((id) => getConfiguredVariables(id, kind)));
  const result: Record<string, ConfiguredVariablesEntry> = {};
  ids.forEach((id, i) => {
    const variables = found[i];
    if (variables) result[id] = { variables };
  });
  return result;
}

/**
 * The providers of one kind that have stored variables, by id; unlike
 * `getAllConfiguredVariables` it rejects when the credential store cannot be
 * read, so that a page can tell an empty store from a locked or missing one.
 */
export async function readAllConfiguredVariables(
  kind: ProviderKind,
): Promise<Record<string, ConfiguredVariablesEntry>> {
  await migrateConfiguredVariables();
  const ids = providerIds(kind);
  const found = await Promise.all(ids.map((id) => readConfiguredVariables(id, kind)));
  const result: Record<string, ConfiguredVariablesEntry> = {};
  ids.forEach((id, i) => {
    const variables = found[i];
    if (variables) result[id] = { variables };
  });
  return result;
}

function toError(err: unknown): Error {
  return err instanceof Error ? err : new Error(String(err));
}
