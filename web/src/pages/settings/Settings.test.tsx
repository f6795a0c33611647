import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { STORAGE_KEYS } from "@/config/constants";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";
import { AppSettings, Audio, Cloak, Responses } from ".";
import { PROTECTION_UNAVAILABLE_NOTE } from "./Cloak";

// The slider measures its thumb; the test DOM has no layout to observe.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

let fake: FakeCore;
let inputs: unknown[];
let outputs: unknown[];

const mic = (id: string, is_default = false) => ({ id, name: `Mic ${id}`, is_default });
const out = (id: string, is_default = false) => ({ id, name: `Out ${id}`, is_default });

beforeEach(() => {
  localStorage.clear();
  fake = installAppCore("dashboard");
  fake.handle("plugin:credentials|get", () => null);
  inputs = [mic("a"), mic("b", true)];
  outputs = [out("x", true), out("y")];
  fake.handle("get_input_devices", () => inputs);
  fake.handle("get_output_devices", () => outputs);
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null");

describe("audio page", () => {
  it("with nothing stored, selects and stores the default devices", async () => {
    await renderWithApp(<Audio />);
    await waitFor(() =>
      expect(stored(STORAGE_KEYS.SELECTED_AUDIO_DEVICES)).toEqual({
        input: { id: "b", name: "Mic b" },
        output: { id: "x", name: "Out x" },
      }),
    );
    await waitFor(() => expect(screen.getByLabelText("Microphone").textContent).toBe("Mic b (Default)"));
    expect(screen.getByText("Sound Settings → Input Devices")).toBeTruthy();
  });

  it.each([
    [
      "a stored output that is gone becomes the default one; a listed input stays",
      [out("x", true)],
      { input: { id: "a", name: "Mic a" }, output: { id: "gone", name: "Old" } },
      { input: { id: "a", name: "Mic a" }, output: { id: "x", name: "Out x" } },
    ],
    [
      "with no output devices the output choice becomes empty",
      [],
      { input: { id: "a", name: "Mic a" }, output: { id: "y", name: "Out y" } },
      { input: { id: "a", name: "Mic a" }, output: { id: "", name: "" } },
    ],
  ])("%s", async (_, outputList, before, after) => {
    outputs = outputList;
    localStorage.setItem(STORAGE_KEYS.SELECTED_AUDIO_DEVICES, JSON.stringify(before));
    await renderWithApp(<Audio />);
    await waitFor(() => expect(stored(STORAGE_KEYS.SELECTED_AUDIO_DEVICES)).toEqual(after));
  });

  it("with no output devices says so, disables the select and shows the hint", async () => {
    outputs = [];
    await renderWithApp(<Audio />);
    const select = screen.getByLabelText("System Audio");
    await waitFor(() => expect(select.textContent).toBe("No output devices found"));
    expect(select.hasAttribute("disabled") || select.getAttribute("data-disabled") !== null).toBe(true);
    expect(screen.getByText(/Click the refresh button to load your system audio devices\./)).toBeTruthy();
  });

  it("a failed device list leaves the lists as they were", async () => {
    await renderWithApp(<Audio />);
    await waitFor(() => expect(screen.getByLabelText("System Audio").textContent).toBe("Out x (Default)"));
    fake.handle("get_output_devices", () => {
      throw "PulseAudio is not running";
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const refresh = screen.getByTitle("Refresh output device list") as HTMLButtonElement;
    fireEvent.click(refresh);
    // The failed refresh is over once it is logged and the button is back.
    await waitFor(() => {
      expect(logged).toHaveBeenCalledWith("Error loading audio devices:", "PulseAudio is not running");
      expect(refresh.disabled).toBe(false);
    });
    expect(screen.getByLabelText("System Audio").textContent).toBe("Out x (Default)");
  });
});

describe("the theme section", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["light", false, "light", "Using light theme for better visibility in bright environments"],
    ["dark", true, "dark", "Using dark theme for comfortable viewing in low light"],
  ])("with System chosen and a %s desktop, names the theme shown", async (_name, systemDark, shown, text) => {
    vi.stubGlobal("matchMedia", (query: string) => ({
      matches: query === "(prefers-color-scheme: dark)" && systemDark,
      media: query,
      addEventListener() {},
      removeEventListener() {},
    }));
    await renderWithApp(<AppSettings />, { theme: true });
    expect(await screen.findByText("System")).toBeTruthy();
    expect(document.documentElement.className).toBe(shown);
    expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("window settings pages", () => {
  it("always on top names the state its switch moves to", async () => {
    await renderWithApp(<AppSettings />);
    const off = await screen.findByRole("switch", { name: "Toggle to Enabled always on top" });
    expect(off.getAttribute("title")).toBe("Toggle to Enabled always on top");
    expect(screen.getByText("Enable Always On Top")).toBeTruthy();
    fireEvent.click(off);
    const on = await screen.findByRole("switch", { name: "Toggle to Disabled always on top" });
    expect(on.getAttribute("title")).toBe("Toggle to Disabled always on top");
    expect(screen.getByText("Disable Always On Top")).toBeTruthy();
    expect(screen.getByText("Window stays above all other applications (default)")).toBeTruthy();
    await waitFor(() =>
      expect(fake.calls.filter((c) => c.cmd === "set_always_on_top").at(-1)?.args).toEqual({ enabled: true }),
    );
  });

  it("the app icon switch shows the taskbar entry itself; off hides it", async () => {
    await renderWithApp(<Cloak />);
    const icon = await screen.findByRole("switch", { name: "Toggle app icon visibility" });
    expect(icon.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(icon);
    await waitFor(() =>
      expect(fake.calls.filter((c) => c.cmd === "set_app_icon_visibility").at(-1)?.args).toEqual({ visible: false }),
    );
    expect(stored(STORAGE_KEYS.CUSTOMIZABLE).appIcon).toEqual({ isVisible: false });
  });

  it("says when this display server cannot keep the windows out of captures", async () => {
    fake.handle("set_content_protected", () => {
      throw "Content protection is not available on this display server";
    });
    await renderWithApp(<Cloak />);
    expect((await screen.findByRole("status")).textContent).toBe(PROTECTION_UNAVAILABLE_NOTE);
  });
});

describe("responses page", () => {
  it("stores the length and the auto scroll at once", async () => {
    await renderWithApp(<Responses />);
    fireEvent.click(await screen.findByText("Short"));
    const scroll = screen.getByRole("switch", { name: "Toggle to disable auto-scroll" });
    fireEvent.click(scroll);
    await waitFor(() =>
      expect(stored(STORAGE_KEYS.RESPONSE_SETTINGS)).toMatchObject({ responseLength: "short", autoScroll: false }),
    );
    expect(await screen.findByText("Auto-Scroll Disabled")).toBeTruthy();
  });
});
