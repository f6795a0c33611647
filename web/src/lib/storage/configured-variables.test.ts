import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/config/providers", () => ({
  AI_PROVIDERS: [{ id: "openai" }, { id: "claude" }, { id: "groq" }],
  SPEECH_TO_TEXT_PROVIDERS: [{ id: "local-whisper" }, { id: "groq" }, { id: "deepgram-stt" }],
}));
vi.mock("@/lib/storage/custom-providers", () => ({
  getCustomAiProviders: () => [{ id: "custom-1-abc" }],
  getCustomSttProviders: () => [{ id: "custom-stt-2" }],
}));

const LEGACY_KEY = "configured_provider_variables";
const SECRET = "s3cr3t"; // short: parser messages quote about ten characters

type Store = typeof import("./configured-variables");
type Fake = import("@/lib/core/fake").FakeCore;

/** An in-memory credential store behind the fake core, with switchable failures. */
class Keyring {
  items = new Map<string, string>();
  failRead = false;
  failSaveOf = new Set<string>();
  saves: string[] = [];
  install(fake: Fake) {
    fake.handle("plugin:credentials|get", ({ name }) => {
      if (this.failRead) throw "The secret service is locked";
      return this.items.get(name as string) ?? null;
    });
    fake.handle("plugin:credentials|save", ({ name, value }) => {
      if (this.failSaveOf.has(name as string)) throw "Cannot write item";
      this.saves.push(name as string);
      this.items.set(name as string, value as string);
      return null;
    });
    fake.handle("plugin:credentials|remove", ({ name }) => {
      this.items.delete(name as string);
      return null;
    });
  }
}

let fake: Fake;
let keyring: Keyring;
let store: Store;
let logs: unknown[][];

/** A fresh window: module state starts empty, local storage is what the test left. */
async function openWindow(): Promise<Store> {
  fake?.uninstall();
  vi.resetModules();
  const { installFakeCore } = await import("@/lib/core/fake");
  fake = installFakeCore();
  keyring.install(fake);
  store = await import("./configured-variables");
  return store;
}

beforeEach(async () => {
  localStorage.clear();
  keyring = new Keyring();
  logs = [];
  for (const level of ["log", "info", "warn", "error", "debug"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logs.push(args));
  }
  await openWindow();
});

afterEach(() => {
  // Whatever happened, no value reached the console.
  expect(JSON.stringify(logs.map((args) => args.map(String)))).not.toContain(SECRET);
  fake.uninstall();
});

const item = (kind: string, id: string) => keyring.items.get(`ombrix.provider.${kind}.${id}`);

describe("moving legacy variables into the credential store", () => {
  const legacy = {
    openai: { variables: { API_KEY: SECRET, MODEL: "gpt-4o" } },
    groq: { variables: { API_KEY: "gsk", MODEL: "llama" } },
    "deepgram-stt": { variables: { API_KEY: "dg", MODEL: "nova-2" } },
  };

  it("moves every provider, copies groq to both kinds and removes the key", async () => {
    localStorage.setItem(LEGACY_KEY, JSON.stringify(legacy));
    await store.migrateConfiguredVariables();

    expect(JSON.parse(item("ai", "openai")!)).toEqual(legacy.openai.variables);
    expect(JSON.parse(item("ai", "groq")!)).toEqual(legacy.groq.variables);
    expect(JSON.parse(item("stt", "groq")!)).toEqual(legacy.groq.variables);
    expect(JSON.parse(item("stt", "deepgram-stt")!)).toEqual(legacy["deepgram-stt"].variables);
    expect(keyring.items.size).toBe(4);
    expect(localStorage.getItem(LEGACY_KEY)).toBeNull();
    await expect(store.getConfiguredVariables("openai", "ai")).resolves.toEqual(legacy.openai.variables);
    await expect(store.getConfiguredVariables("deepgram-stt", "stt")).resolves.toEqual({
      API_KEY: "dg",
      MODEL: "nova-2",
    });
  });

  it("removes a key that is not JSON and moves nothing", async () => {
    localStorage.setItem(LEGACY_KEY, `{"openai": ${SECRET}`);
    await store.migrateConfiguredVariables();
    expect(localStorage.getItem(LEGACY_KEY)).toBeNull();
    expect(keyring.saves).toEqual([]);
  });

  it("does not overwrite an item the store already holds", async () => {
    keyring.items.set("ombrix.provider.ai.openai", JSON.stringify({ API_KEY: "newer" }));
    localStorage.setItem(LEGACY_KEY, JSON.stringify({ openai: legacy.openai }));
    await store.migrateConfiguredVariables();
    expect(JSON.parse(item("ai", "openai")!)).toEqual({ API_KEY: "newer" });
    expect(localStorage.getItem(LEGACY_KEY)).toBeNull();
  });

  it("a failed save keeps only the providers still to move; the next start moves them", async () => {
    localStorage.setItem(LEGACY_KEY, JSON.stringify(legacy));
    keyring.failSaveOf.add("ombrix.provider.stt.groq");
    await store.migrateConfiguredVariables();

    expect(item("ai", "openai")).toBeDefined();
    expect(item("ai", "groq")).toBeDefined();
    expect(item("stt", "groq")).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(LEGACY_KEY)!)).toEqual({ groq: legacy.groq });
    expect(logs.some(([text]) => String(text).includes("provider groq"))).toBe(true);

    keyring.failSaveOf.clear();
    keyring.saves = [];
    await openWindow();
    await store.migrateConfiguredVariables();
    expect(keyring.saves).toEqual(["ombrix.provider.stt.groq"]);
    expect(localStorage.getItem(LEGACY_KEY)).toBeNull();
  });

  it("a locked store is a failure, never 'nothing stored': nothing is written and the key stays", async () => {
    keyring.items.set("ombrix.provider.ai.openai", JSON.stringify({ API_KEY: "newer" }));
    const text = JSON.stringify(legacy);
    localStorage.setItem(LEGACY_KEY, text);
    keyring.failRead = true;
    await store.migrateConfiguredVariables();

    expect(keyring.saves).toEqual([]);
    expect(JSON.parse(item("ai", "openai")!)).toEqual({ API_KEY: "newer" });
    expect(localStorage.getItem(LEGACY_KEY)).toBe(text);
  });

  it("runs once per window, and the other operations wait for it", async () => {
    localStorage.setItem(LEGACY_KEY, JSON.stringify({ openai: legacy.openai }));
    // Called before any migration was asked for: it still sees the moved values.
    await expect(store.getConfiguredVariables("openai", "ai")).resolves.toEqual(legacy.openai.variables);
    localStorage.setItem(LEGACY_KEY, JSON.stringify({ claude: { variables: { API_KEY: "x" } } }));
    await store.migrateConfiguredVariables();
    expect(item("ai", "claude")).toBeUndefined();
  });
});

describe("operations", () => {
  it("keeps AI and speech-to-text variables of the same id apart", async () => {
    await store.setConfiguredVariables("groq", { API_KEY: SECRET, MODEL: "llama" }, "ai");
    await store.setConfiguredVariables("groq", { API_KEY: SECRET, MODEL: "whisper-large-v3" }, "stt");
    await expect(store.getConfiguredVariables("groq", "ai")).resolves.toEqual({ API_KEY: SECRET, MODEL: "llama" });
    await expect(store.getConfiguredVariables("groq", "stt")).resolves.toEqual({
      API_KEY: SECRET,
      MODEL: "whisper-large-v3",
    });
  });

  it("a provider without an item answers null, and removing it succeeds", async () => {
    await expect(store.getConfiguredVariables("claude", "ai")).resolves.toBeNull();
    await expect(store.removeConfiguredVariables("claude", "ai")).resolves.toBeUndefined();
  });

  it("a set replaces the whole object; remove deletes it", async () => {
    await store.setConfiguredVariables("openai", { API_KEY: "a", MODEL: "m" }, "ai");
    await store.setConfiguredVariables("openai", { API_KEY: "b" }, "ai");
    await expect(store.getConfiguredVariables("openai", "ai")).resolves.toEqual({ API_KEY: "b" });
    await store.removeConfiguredVariables("openai", "ai");
    await expect(store.getConfiguredVariables("openai", "ai")).resolves.toBeNull();
  });

  it("unreadable items and failed reads count as no variables", async () => {
    keyring.items.set("ombrix.provider.ai.openai", `{"API_KEY": ${SECRET}`);
    await expect(store.getConfiguredVariables("openai", "ai")).resolves.toBeNull();
    keyring.failRead = true;
    await expect(store.getConfiguredVariables("claude", "ai")).resolves.toBeNull();
  });

  it("a refused save rejects and leaves the stored item as it was", async () => {
    await store.setConfiguredVariables("openai", { API_KEY: "old" }, "ai");
    keyring.failSaveOf.add("ombrix.provider.ai.openai");
    await expect(store.setConfiguredVariables("openai", { API_KEY: SECRET }, "ai")).rejects.toThrow(
      "Cannot write item",
    );
    await expect(store.getConfiguredVariables("openai", "ai")).resolves.toEqual({ API_KEY: "old" });
  });

  it("lists every configured provider of the catalogues and the custom lists", async () => {
    await store.setConfiguredVariables("openai", { API_KEY: "o" }, "ai");
    await store.setConfiguredVariables("custom-1-abc", { API_KEY: "c" }, "ai");
    await store.setConfiguredVariables("groq", { MODEL: "llama" }, "ai");
    await store.setConfiguredVariables("groq", { MODEL: "whisper" }, "stt");
    await store.setConfiguredVariables("custom-stt-2", { API_KEY: "s" }, "stt");
    await store.setConfiguredVariables("not-in-any-list", { API_KEY: "n" }, "ai");

    await expect(store.getAllConfiguredVariables("ai")).resolves.toEqual({
      openai: { variables: { API_KEY: "o" } },
      groq: { variables: { MODEL: "llama" } },
      "custom-1-abc": { variables: { API_KEY: "c" } },
    });
    await expect(store.getAllConfiguredVariables("stt")).resolves.toEqual({
      groq: { variables: { MODEL: "whisper" } },
      "custom-stt-2": { variables: { API_KEY: "s" } },
    });
  });

  it("lists nothing as an empty object", async () => {
    await expect(store.getAllConfiguredVariables("ai")).resolves.toEqual({});
  });
});
