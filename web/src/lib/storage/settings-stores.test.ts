import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { STORAGE_KEYS } from "@/config/constants";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { getAppVersion } from "./app-version";
import {
  DEFAULT_CUSTOMIZABLE_STATE,
  getCustomizableState,
  updateAlwaysOnTop,
  updateAppIconVisibility,
  updateAutostart,
  updateCursorType,
  updateInvisibleMode,
} from "./customizable";
import { DEFAULT_RESPONSE_SETTINGS, getResponseSettings, updateAutoScroll, updateLanguage } from "./response-settings";
import { DEFAULT_SCREENSHOT_CONFIG, readScreenshotConfig } from "./screenshot-config";
import { readProviderSelection, writeProviderSelection } from "./provider-selection";
import { readSelectedAudioDevices } from "./audio-devices";
import { safeLocalStorage } from "./safe-local-storage";
import { DEFAULT_VOICE_TO_TEXT_CONFIG, getVoiceToTextConfig, setVoiceToTextConfig } from "./voice-to-text";

beforeEach(() => localStorage.clear());

function quietConsole() {
  return {
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
  };
}

function storageThrows(method: "getItem" | "setItem" | "removeItem") {
  return vi.spyOn(Storage.prototype, method).mockImplementation(() => {
    throw new DOMException("The operation is insecure.", "SecurityError");
  });
}

describe("safeLocalStorage", () => {
  it("reads null and drops writes when storage is blocked", () => {
    storageThrows("getItem");
    storageThrows("setItem");
    storageThrows("removeItem");
    expect(safeLocalStorage.getItem("theme")).toBeNull();
    expect(() => safeLocalStorage.setItem("theme", "dark")).not.toThrow();
    expect(() => safeLocalStorage.removeItem("theme")).not.toThrow();
  });
});

describe("records read with defaults", () => {
  const stores = [
    {
      name: "customizable",
      key: STORAGE_KEYS.CUSTOMIZABLE,
      read: getCustomizableState,
      defaults: DEFAULT_CUSTOMIZABLE_STATE,
      failure: "Failed to get customizable state:",
    },
    {
      name: "response settings",
      key: STORAGE_KEYS.RESPONSE_SETTINGS,
      read: getResponseSettings,
      defaults: DEFAULT_RESPONSE_SETTINGS,
      failure: "Failed to get response settings:",
    },
    {
      name: "voice to text",
      key: STORAGE_KEYS.VOICE_TO_TEXT_CONFIG,
      read: getVoiceToTextConfig,
      defaults: DEFAULT_VOICE_TO_TEXT_CONFIG,
      failure: "Failed to get voice-to-text config:",
    },
  ];

  it.each(stores)("$name: nothing stored gives the defaults without a log", ({ read, defaults }) => {
    const log = quietConsole();
    expect(read()).toEqual(defaults);
    expect(log.error).not.toHaveBeenCalled();
  });

  it.each(stores)("$name: text that is not JSON gives the defaults and logs", ({ key, read, defaults, failure }) => {
    const log = quietConsole();
    localStorage.setItem(key, "{not json");
    expect(read()).toEqual(defaults);
    expect(log.error).toHaveBeenCalledWith(failure, expect.anything());
  });

  it.each(stores)("$name: unreadable storage gives the defaults and logs", ({ read, defaults, failure }) => {
    const log = quietConsole();
    storageThrows("getItem");
    expect(read()).toEqual(defaults);
    expect(log.error).toHaveBeenCalledWith(failure, expect.anything());
  });
});

describe("customizable state", () => {
  it("takes a missing sub-record from the defaults and keeps the stored ones whole", () => {
    localStorage.setItem(
      STORAGE_KEYS.CUSTOMIZABLE,
      JSON.stringify({
        appIcon: { isVisible: false },
        alwaysOnTop: { isEnabled: true },
        cursor: { type: "invisible" },
        invisibleMode: { isEnabled: false, extra: 1 },
      }),
    );
    expect(getCustomizableState()).toEqual({
      appIcon: { isVisible: false },
      alwaysOnTop: { isEnabled: true },
      autostart: { isEnabled: true },
      cursor: { type: "invisible" },
      invisibleMode: { isEnabled: false, extra: 1 },
    });
  });

  it.each([
    ["appIcon", () => updateAppIconVisibility(false), { isVisible: false }],
    ["alwaysOnTop", () => updateAlwaysOnTop(true), { isEnabled: true }],
    ["autostart", () => updateAutostart(false), { isEnabled: false }],
    ["cursor", () => updateCursorType("auto"), { type: "auto" }],
    ["invisibleMode", () => updateInvisibleMode(false), { isEnabled: false }],
  ] as const)("updating %s replaces that sub-record and stores the whole record", (name, update, value) => {
    localStorage.setItem(STORAGE_KEYS.CUSTOMIZABLE, JSON.stringify({ cursor: { type: "invisible" } }));
    const expected = { ...DEFAULT_CUSTOMIZABLE_STATE, cursor: { type: "invisible" }, [name]: value };
    expect(update()).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.CUSTOMIZABLE)!)).toEqual(expected);
  });

  it("logs a failed write and still answers the record", () => {
    const log = quietConsole();
    storageThrows("setItem");
    expect(updateAlwaysOnTop(true).alwaysOnTop.isEnabled).toBe(true);
    expect(log.error).toHaveBeenCalledWith("Failed to save customizable state:", expect.anything());
  });
});

describe("response settings", () => {
  it("keeps a stored false auto scroll and reads an empty language as auto", () => {
    localStorage.setItem(
      STORAGE_KEYS.RESPONSE_SETTINGS,
      JSON.stringify({ responseLength: "short", language: "", autoScroll: false }),
    );
    expect(getResponseSettings()).toEqual({ responseLength: "short", language: "auto", autoScroll: false });
  });

  it("update functions change one field and store the record", () => {
    updateLanguage("german");
    const settings = updateAutoScroll(false);
    expect(settings).toEqual({ responseLength: "auto", language: "german", autoScroll: false });
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.RESPONSE_SETTINGS)!)).toEqual(settings);
  });
});

describe("voice-to-text settings", () => {
  it("overlays the stored fields on the defaults", () => {
    localStorage.setItem(STORAGE_KEYS.VOICE_TO_TEXT_CONFIG, JSON.stringify({ enabled: true }));
    expect(getVoiceToTextConfig()).toEqual({ enabled: true, pasteMode: "clipboard", recordingMode: "toggle" });
  });
});

describe("records of other modules", () => {
  it("screenshot: nothing stored reads null (whole screen by default); a record without enabled means area selection", () => {
    expect(readScreenshotConfig()).toBeNull();
    expect(DEFAULT_SCREENSHOT_CONFIG.enabled).toBe(true);
    localStorage.setItem(STORAGE_KEYS.SCREENSHOT_CONFIG, JSON.stringify({ mode: "auto", autoPrompt: "" }));
    expect(readScreenshotConfig()).toEqual({
      mode: "auto",
      autoPrompt: "Analyze this screenshot and provide insights",
      enabled: false,
    });
  });

  it("unreadable screenshot and device records read null with a warning", () => {
    const log = quietConsole();
    localStorage.setItem(STORAGE_KEYS.SCREENSHOT_CONFIG, "x");
    localStorage.setItem(STORAGE_KEYS.SELECTED_AUDIO_DEVICES, "x");
    expect(readScreenshotConfig()).toBeNull();
    expect(readSelectedAudioDevices()).toBeNull();
    expect(log.warn).toHaveBeenCalledWith("Failed to parse screenshot configuration", expect.anything());
    expect(log.warn).toHaveBeenCalledWith("Failed to parse selected audio devices", expect.anything());
  });

  it("a provider selection is written without variable values", () => {
    writeProviderSelection(STORAGE_KEYS.SELECTED_AI_PROVIDER, { provider: "openai", variables: { API_KEY: "sk-1" } });
    expect(localStorage.getItem(STORAGE_KEYS.SELECTED_AI_PROVIDER)).toBe('{"provider":"openai","variables":{}}');
    expect(readProviderSelection(STORAGE_KEYS.SELECTED_AI_PROVIDER)).toEqual({ provider: "openai", variables: {} });
  });
});

describe("between two windows", () => {
  let iframe: HTMLIFrameElement;
  beforeEach(() => {
    iframe = document.createElement("iframe");
    document.body.appendChild(iframe);
  });
  afterEach(() => iframe.remove());

  /** The next storage event that `target` receives. */
  const nextStorageEvent = (target: Window) =>
    new Promise<void>((resolve) => target.addEventListener("storage", () => resolve(), { once: true }));

  it("a write in the other window raises a storage event here, and the store reads the new record", async () => {
    const other = iframe.contentWindow!;
    const keys: (string | null)[] = [];
    const onStorage = (e: StorageEvent) => keys.push(e.key);
    window.addEventListener("storage", onStorage);
    try {
      const heardHere = nextStorageEvent(window);
      other.localStorage.setItem(STORAGE_KEYS.VOICE_TO_TEXT_CONFIG, JSON.stringify({ enabled: true }));
      await heardHere;
      expect(keys).toEqual([STORAGE_KEYS.VOICE_TO_TEXT_CONFIG]);
      expect(getVoiceToTextConfig().enabled).toBe(true);

      // A write here raises nothing in this window: its event goes to the other
      // window alone, which receives it in the same turn as every window would.
      const heardThere = nextStorageEvent(other);
      setVoiceToTextConfig({ ...DEFAULT_VOICE_TO_TEXT_CONFIG, enabled: false });
      await heardThere;
      expect(keys).toHaveLength(1);
      expect(JSON.parse(other.localStorage.getItem(STORAGE_KEYS.VOICE_TO_TEXT_CONFIG)!).enabled).toBe(false);
    } finally {
      window.removeEventListener("storage", onStorage);
    }
  });
});

describe("getAppVersion", () => {
  let fake: FakeCore;
  beforeEach(() => {
    fake = installFakeCore();
  });
  afterEach(() => fake.uninstall());

  it("answers the core's version", async () => {
    fake.handle("get_app_version", () => "0.2.0");
    await expect(getAppVersion()).resolves.toBe("0.2.0");
  });

  it('answers "Unknown" and logs when the command fails', async () => {
    const log = quietConsole();
    await expect(getAppVersion()).resolves.toBe("Unknown");
    expect(log.error).toHaveBeenCalledWith("Failed to get app version:", "Command get_app_version not found");
  });
});
