import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { STORAGE_KEYS } from "@/config/constants";
import { AppProvider, ThemeProvider } from "@/contexts";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore } from "@/test-support/app-core";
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

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null");

async function open(page: ReactNode) {
  render(<AppProvider>{page}</AppProvider>);
  await settle();
  await settle();
}

describe("audio page", { timeout: 30_000 }, () => {
  it("with nothing stored, selects and stores the default devices", async () => {
    await open(<Audio />);
    expect(stored(STORAGE_KEYS.SELECTED_AUDIO_DEVICES)).toEqual({
      input: { id: "b", name: "Mic b" },
      output: { id: "x", name: "Out x" },
    });
    expect(screen.getByLabelText("Microphone").textContent).toBe("Mic b (Default)");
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
    await open(<Audio />);
    expect(stored(STORAGE_KEYS.SELECTED_AUDIO_DEVICES)).toEqual(after);
  });

  it("with no output devices says so, disables the select and shows the hint", async () => {
    outputs = [];
    await open(<Audio />);
    const select = screen.getByLabelText("System Audio");
    expect(select.textContent).toBe("No output devices found");
    expect(select.hasAttribute("disabled") || select.getAttribute("data-disabled") !== null).toBe(true);
    expect(screen.getByText(/Click the refresh button to load your system audio devices\./)).toBeTruthy();
  });

  it("a failed device list leaves the lists as they were", async () => {
    await open(<Audio />);
    fake.handle("get_output_devices", () => {
      throw "PulseAudio is not running";
    });
    fireEvent.click(screen.getByTitle("Refresh output device list"));
    await settle();
    expect(screen.getByLabelText("System Audio").textContent).toBe("Out x (Default)");
  });
});

describe("the theme section", { timeout: 30_000 }, () => {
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
    render(
      <ThemeProvider>
        <AppProvider>
          <AppSettings />
        </AppProvider>
      </ThemeProvider>,
    );
    await settle();
    expect(screen.getByText("System")).toBeTruthy();
    expect(document.documentElement.className).toBe(shown);
    expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("window settings pages", { timeout: 30_000 }, () => {
  it("always on top names the state its switch moves to", async () => {
    await open(<AppSettings />);
    const off = screen.getByRole("switch", { name: "Toggle to Enabled always on top" });
    expect(off.getAttribute("title")).toBe("Toggle to Enabled always on top");
    expect(screen.getByText("Enable Always On Top")).toBeTruthy();
    fireEvent.click(off);
    await settle();
    const on = screen.getByRole("switch", { name: "Toggle to Disabled always on top" });
    expect(on.getAttribute("title")).toBe("Toggle to Disabled always on top");
    expect(screen.getByText("Disable Always On Top")).toBeTruthy();
    expect(screen.getByText("Window stays above all other applications (default)")).toBeTruthy();
    expect(fake.calls.filter((c) => c.cmd === "set_always_on_top").at(-1)?.args).toEqual({ enabled: true });
  });

  it("the app icon switch shows the taskbar entry itself; off hides it", async () => {
    await open(<Cloak />);
    const icon = screen.getByRole("switch", { name: "Toggle app icon visibility" });
    expect(icon.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(icon);
    await settle();
    expect(fake.calls.filter((c) => c.cmd === "set_app_icon_visibility").at(-1)?.args).toEqual({ visible: false });
    expect(stored(STORAGE_KEYS.CUSTOMIZABLE).appIcon).toEqual({ isVisible: false });
  });

  it("says when this display server cannot keep the windows out of captures", async () => {
    fake.handle("set_content_protected", () => {
      throw "Content protection is not available on this display server";
    });
    await open(<Cloak />);
    expect(screen.getByRole("status").textContent).toBe(PROTECTION_UNAVAILABLE_NOTE);
  });
});

describe("responses page", { timeout: 30_000 }, () => {
  it("stores the length and the auto scroll at once", async () => {
    await open(<Responses />);
    fireEvent.click(screen.getByText("Short"));
    const scroll = screen.getByRole("switch", { name: "Toggle to disable auto-scroll" });
    fireEvent.click(scroll);
    await settle();
    expect(stored(STORAGE_KEYS.RESPONSE_SETTINGS)).toMatchObject({ responseLength: "short", autoScroll: false });
    expect(screen.getByText("Auto-Scroll Disabled")).toBeTruthy();
  });
});
