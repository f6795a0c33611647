import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { installFakeBridge, type FakeBridge } from "@/lib/functions/testing/fake-bridge";
import { checkForUpdate, isNewerVersion } from "@/lib/version";
import { AppRoutes } from "@/routes";
import { openDashboardCore, showPage, type Page } from "@/pages/testing/render-page";

describe("isNewerVersion", () => {
  it.each([
    ["1.10.0", "1.9.9", true],
    ["1.2", "1.2.0", false],
    ["1.2.0", "1.2", false],
    ["0.2.1", "0.2.0", true],
    ["0.2.0", "0.2.0", false],
    ["0.3.0-beta", "0.2.9", true],
    ["0.2.1-beta", "0.2.0", false],
    ["v1.0.0", "0.2.0", false],
    ["0.1.9", "0.2.0", false],
  ])("%s against %s is %s", (candidate, current, expected) => {
    expect(isNewerVersion(candidate, current)).toBe(expected);
  });
});

describe("the update check", () => {
  let bridge: FakeBridge;
  let manifest: string;
  beforeEach(() => {
    manifest = "";
    bridge = installFakeBridge(() => ({ status: 200, chunks: [manifest] }));
    bridge.core.handle("get_app_version", () => "0.2.0");
  });
  afterEach(() => bridge.core.uninstall());

  it.each([
    ['{"version":"0.3.0","download_url":"https://example.com/get"}', true],
    ['{"version":"0.3.0","download_url":""}', false],
    ['{"version":"0.3.0"}', false],
    ['{"version":"0.3.0","download_url":"http://example.com/get"}', false],
    ['{"version":"0.3.0","download_url":"javascript:alert(1)"}', false],
    ['{"version":"0.2.0","download_url":"https://example.com/get"}', false],
    ["not json", false],
  ])("manifest %s offers an update: %s", async (body, offered) => {
    manifest = body;
    const info = await checkForUpdate("https://example.com/version.json");
    expect(info !== null).toBe(offered);
    expect(bridge.requests[0]).toMatchObject({ method: "GET", url: "https://example.com/version.json" });
  });

  it("makes no request when the version is unknown or the address is not https", async () => {
    bridge.core.handle("get_app_version", () => {
      throw "no version";
    });
    expect(await checkForUpdate("https://example.com/version.json")).toBeNull();
    bridge.core.handle("get_app_version", () => "0.2.0");
    expect(await checkForUpdate("http://example.com/version.json")).toBeNull();
    expect(bridge.requests).toHaveLength(0);
  });
});

describe("the dashboard shell", () => {
  let page: Page;
  beforeEach(() => {
    page = openDashboardCore();
  });
  afterEach(() => {
    cleanup();
    page.fake.uninstall();
  });

  it("lists every menu entry and marks Chats active on a conversation's page", async () => {
    showPage("/chats/view/abc");
    for (const label of [
      "Setup",
      "Chats",
      "System prompts",
      "Responses",
      "Screenshot",
      "Cursor & Shortcuts",
      "Voice-to-Text",
      "Cloak",
      "App Settings",
      "Providers",
      "Audio",
      "Quit Ombrix",
    ]) {
      expect(screen.getByRole("button", { name: label })).toBeTruthy();
    }
    expect(screen.getByRole("button", { name: "Chats" }).getAttribute("aria-current")).toBe("page");
    expect(screen.getByRole("button", { name: "Setup" }).getAttribute("aria-current")).toBeNull();
    await waitFor(() => expect(screen.getByTestId("app-version").textContent).toBe("v0.2.0"));
  });

  it("quits through exit_app", async () => {
    page.fake.handle("exit_app", () => null);
    showPage("/chats");
    screen.getByRole("button", { name: "Quit Ombrix" }).click();
    await waitFor(() => expect(page.fake.calls.some((c) => c.cmd === "exit_app")).toBe(true));
  });

  it("stays empty while its window is hidden and opens with the window, then stays", async () => {
    let visibility: DocumentVisibilityState = "hidden";
    const spy = vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    try {
      showPage("/chats");
      expect(screen.queryByTestId("sidebar")).toBeNull();
      expect(page.fake.calls.some((c) => c.cmd === "get_app_version")).toBe(false);
      visibility = "visible";
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
      await screen.findByTestId("sidebar");
      await waitFor(() => expect(screen.getByTestId("app-version").textContent).toBe("v0.2.0"));
      const asked = page.fake.calls.length;
      visibility = "hidden";
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
      expect(screen.getByTestId("sidebar")).toBeTruthy();
      expect(page.fake.calls).toHaveLength(asked);
    } finally {
      spy.mockRestore();
    }
  });

  it("shows nothing for an unknown path", () => {
    const { container } = render(
      <MemoryRouter initialEntries={["/nowhere"]}>
        <AppRoutes />
      </MemoryRouter>,
    );
    expect(container.innerHTML).toBe("");
  });
});
