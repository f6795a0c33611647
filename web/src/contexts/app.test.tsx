import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { OMBRIX_DEFAULT_PROMPT } from "@/config/constants";
import { closePage, ok, openFreshPage } from "@/lib/database/testing/fake-sql";
import { answerWindowStart, sent } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";

interface PromptRow {
  id: number;
  name: string;
  prompt: string;
}

/** A fresh page whose SQL bridge keeps system prompts in memory. */
async function openPage(label = "main", options: { protectionRefused?: boolean; autostartFails?: boolean } = {}) {
  const rows: PromptRow[] = [];
  const { fake } = await openFreshPage({
    execute: (query, values) => {
      if (query.startsWith("INSERT INTO system_prompts")) {
        rows.push({ id: rows.length + 1, name: String(values[0]), prompt: String(values[1]) });
        return ok(1, rows.length);
      }
      return ok();
    },
    select: (query, values) =>
      query.includes("WHERE id = ?") ? rows.filter((r) => r.id === values[0]) : [...rows].reverse(),
  });
  fake.setLabel(label);
  answerWindowStart(fake, label, ["plugin:autostart|disable"]);
  fake.handle("plugin:autostart|enable", () => {
    if (options.autostartFails) throw "no autostart folder";
    return null;
  });
  fake.handle("set_content_protected", ({ enabled }) => {
    if (enabled && options.protectionRefused)
      throw "Failed to set content protected: not supported on this display server";
    return null;
  });
  fake.handle("plugin:credentials|get", () => null);
  const contexts = await import("@/contexts");
  return { fake, rows, contexts };
}

function mountApp(contexts: typeof import("@/contexts"), probe: (v: import("@/contexts").AppContextValue) => void) {
  function Probe() {
    probe(contexts.useAppContext());
    return null;
  }
  return renderWithApp(<Probe />, { strict: true });
}

/** Until the first start's switch to start at log-in has been answered and its outcome handled. */
const autostartSetUp = () => waitFor(() => expect(localStorage.getItem("autostart_initialized")).toBe("true"));
const autostartSkipped = (debug: ReturnType<typeof vi.spyOn>) =>
  waitFor(() => expect(debug).toHaveBeenCalledWith("Autostart initialization skipped:", "no autostart folder"));

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  closePage();
  vi.restoreAllMocks();
});

describe("AppProvider first start", () => {
  it("applies the default window settings, switches autostart on and seeds one selected default prompt", async () => {
    const { fake, rows, contexts } = await openPage("main");
    let value: import("@/contexts").AppContextValue | undefined;
    await mountApp(contexts, (v) => (value = v));
    await waitFor(() => expect(localStorage.getItem("initial_prompt_seeded")).toBe("true"));
    await autostartSetUp();
    await waitFor(() => expect(value?.systemPrompt).toBe(OMBRIX_DEFAULT_PROMPT));

    expect(sent(fake, "set_app_icon_visibility")[0]).toEqual({ visible: true });
    expect(sent(fake, "set_always_on_top")[0]).toEqual({ enabled: false });
    expect(sent(fake, "set_content_protected")[0]).toEqual({ enabled: true });
    expect(sent(fake, "plugin:autostart|enable").length).toBeGreaterThan(0);
    // StrictMode runs the start effects twice: still one prompt.
    expect(rows).toEqual([{ id: 1, name: "Ombrix", prompt: OMBRIX_DEFAULT_PROMPT }]);
    expect(localStorage.getItem("selected_system_prompt_id")).toBe("1");
    expect(localStorage.getItem("system_prompt")).toBe(OMBRIX_DEFAULT_PROMPT);
    expect(localStorage.getItem("initial_prompt_seeded")).toBe("true");
    expect(localStorage.getItem("autostart_initialized")).toBe("true");
    expect(JSON.parse(localStorage.getItem("customizable")!).autostart).toEqual({ isEnabled: true });
    expect(value?.systemPrompt).toBe(OMBRIX_DEFAULT_PROMPT);
    expect(value?.contentProtectionUnavailable).toBe(false);
  });

  it("seeds only from the overlay window, and reuses a prompt left by an interrupted seeding", async () => {
    const dash = await openPage("dashboard");
    await mountApp(dash.contexts, () => {});
    await autostartSetUp();
    expect(dash.rows).toEqual([]);
    expect(localStorage.getItem("initial_prompt_seeded")).toBeNull();
    cleanup();

    const main = await openPage("main");
    main.rows.push({ id: 5, name: "Ombrix", prompt: OMBRIX_DEFAULT_PROMPT });
    await mountApp(main.contexts, () => {});
    await waitFor(() => expect(localStorage.getItem("selected_system_prompt_id")).toBe("5"));
    expect(main.rows).toHaveLength(1);
  });

  it("a failed autostart set-up leaves the marker absent for the next start", async () => {
    const { contexts } = await openPage("main", { autostartFails: true });
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    await mountApp(contexts, () => {});
    await autostartSkipped(debug);
    expect(localStorage.getItem("autostart_initialized")).toBeNull();
  });
});

describe("AppProvider window settings", () => {
  it("remembers that the display server refused content protection", async () => {
    const { contexts } = await openPage("main", { protectionRefused: true });
    let value: import("@/contexts").AppContextValue | undefined;
    await mountApp(contexts, (v) => (value = v));
    await waitFor(() => expect(value?.contentProtectionUnavailable).toBe(true));
    expect(contexts.showsVisibleWarning(value!)).toBe(true);
  });

  it("rewrites a stored record without autostart and sends the stored values", async () => {
    localStorage.setItem(
      "customizable",
      JSON.stringify({
        appIcon: { isVisible: false },
        alwaysOnTop: { isEnabled: true },
        cursor: { type: "default" },
        invisibleMode: { isEnabled: false },
      }),
    );
    const { fake, contexts } = await openPage("dashboard");
    await mountApp(contexts, () => {});
    await waitFor(() => expect(sent(fake, "set_app_icon_visibility")).toContainEqual({ visible: false }));
    expect(JSON.parse(localStorage.getItem("customizable")!).autostart).toEqual({ isEnabled: true });
    expect(sent(fake, "set_always_on_top")).toContainEqual({ enabled: true });
    expect(sent(fake, "set_content_protected")).toContainEqual({ enabled: false });
  });

  it("a failing autostart switch returns to its former position", async () => {
    const { contexts } = await openPage("dashboard", { autostartFails: true });
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    let value: import("@/contexts").AppContextValue | undefined;
    await mountApp(contexts, (v) => (value = v));
    await autostartSkipped(debug);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await act(() => value!.toggleAutostart(true));
    expect(value?.customizable.autostart.isEnabled).toBe(false);
    expect(JSON.parse(localStorage.getItem("customizable")!).autostart).toEqual({ isEnabled: false });
  });

  it("an unknown provider id is refused; turning the image model off removes the stored image selection", async () => {
    const { contexts } = await openPage("dashboard");
    let value: import("@/contexts").AppContextValue | undefined;
    await mountApp(contexts, (v) => (value = v));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    act(() => value!.onSetSelectedAIProvider({ provider: "openai", variables: {} }));
    act(() => value!.onSetSelectedAIProvider({ provider: "nope", variables: {} }));
    expect(warn).toHaveBeenCalledWith("Invalid AI provider ID: nope");
    expect(value?.selectedAIProvider.provider).toBe("openai");
    expect(JSON.parse(localStorage.getItem("curl_selected_ai_provider")!)).toEqual({
      provider: "openai",
      variables: {},
    });

    act(() => value!.setUseDifferentImageModel(true));
    act(() => value!.onSetSelectedImageProvider({ provider: "openai", variables: {} }));
    expect(localStorage.getItem("curl_selected_image_provider")).not.toBeNull();
    act(() => value!.setUseDifferentImageModel(false));
    expect(localStorage.getItem("curl_selected_image_provider")).toBeNull();
    expect(localStorage.getItem("use_different_image_model")).toBe("false");
  });

  it("reloads when the other window changes the window settings", async () => {
    const { fake, contexts } = await openPage("main");
    await mountApp(contexts, () => {});
    await autostartSetUp();
    const before = sent(fake, "set_content_protected").length;
    localStorage.setItem("customizable", JSON.stringify({ invisibleMode: { isEnabled: false } }));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "customizable", newValue: "x" }));
    });
    await waitFor(() => expect(sent(fake, "set_content_protected").slice(before)).toEqual([{ enabled: false }]));
  });
});

describe("useAppContext and useDownload outside their providers", () => {
  it("fail naming the provider", async () => {
    const { contexts } = await openPage();
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const Bad = ({ hook }: { hook: () => unknown }) => {
      hook();
      return null;
    };
    expect(() => render(<Bad hook={contexts.useAppContext} />)).toThrow(/AppProvider/);
    expect(() => render(<Bad hook={contexts.useDownload} />)).toThrow(/DownloadProvider/);
    err.mockRestore();
  });
});
