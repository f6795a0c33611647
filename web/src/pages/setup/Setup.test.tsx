import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { STORAGE_KEYS } from "@/config/constants";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore, sent } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";
import { Setup } from "./Setup";

let fake: FakeCore;
let keyring: Map<string, string>;
let downloads: string[];

const MODELS = [
  { id: "base.en", name: "Base (English)", description: "Fast", size_label: "~140MB", is_downloaded: false },
  { id: "small", name: "Small", description: "Balanced", size_label: "~460MB", is_downloaded: true },
];

beforeEach(() => {
  localStorage.clear();
  keyring = new Map();
  downloads = [];
  fake = installAppCore("dashboard");
  fake.handle("whisper_list_models", () => MODELS);
  fake.handle("whisper_download_model", ({ modelId }) => (downloads.push(String(modelId)), new Promise(() => {})));
  fake.handle("plugin:credentials|get", ({ name }) => keyring.get(String(name)) ?? null);
  fake.handle("plugin:credentials|save", ({ name, value }) => (void keyring.set(String(name), String(value)), null));
  fake.handle("plugin:credentials|remove", ({ name }) => (void keyring.delete(String(name)), null));
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

const openPage = () => renderWithApp(<Setup />, { router: true, downloads: true });
/** Until the page has asked the credential store which AI providers are set up. */
const keyringRead = () =>
  waitFor(() => expect(sent(fake, "plugin:credentials|get")).toContainEqual({ name: "ombrix.provider.ai.openai" }));

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null");

describe("setup page", () => {
  it("starts on the local recogniser with the first downloaded model chosen", async () => {
    await openPage();
    await waitFor(() =>
      expect(stored(STORAGE_KEYS.SELECTED_STT_PROVIDER)).toEqual({ provider: "local-whisper", variables: {} }),
    );
    const block = await screen.findByTestId("whisper-models");
    await waitFor(() => expect(block.textContent).toContain("Small (~460MB) ✓"));
    expect(block.textContent).toContain("Downloaded");
    expect(screen.queryByText("Download Model")).toBeNull();
    expect(screen.queryByText("Please select a speech-to-text provider")).toBeNull();
  });

  it("offers the download of a model that is not on disk and disables it while it runs", async () => {
    fake.handle("whisper_list_models", () => MODELS.map((m) => ({ ...m, is_downloaded: false })));
    await openPage();
    const button = (await screen.findByText("Download Model")).closest("button")!;
    fireEvent.click(button);
    await waitFor(() => expect(downloads).toEqual(["base.en"]));
    await waitFor(() => expect(screen.getByText("Download Model").closest("button")!.disabled).toBe(true));
  });

  it("keeps a stored speech-to-text choice and hides the model block for it", async () => {
    localStorage.setItem(
      STORAGE_KEYS.SELECTED_STT_PROVIDER,
      JSON.stringify({ provider: "openai-whisper", variables: {} }),
    );
    await openPage();
    expect(stored(STORAGE_KEYS.SELECTED_STT_PROVIDER).provider).toBe("openai-whisper");
    expect(screen.queryByTestId("whisper-models")).toBeNull();
  });

  it("lists only AI providers with stored variables and asks for one when none is chosen", async () => {
    await openPage();
    await keyringRead();
    expect(screen.getByText("No LLM providers configured")).toBeTruthy();
    expect(screen.getByText("Please select a language model provider")).toBeTruthy();
    expect(screen.queryByText("Image Provider")).toBeNull();
    cleanup();

    keyring.set("ombrix.provider.ai.openai", JSON.stringify({ API_KEY: "" }));
    await openPage();
    expect(await screen.findByText("Select a language model")).toBeTruthy();
    expect(screen.queryByText("No LLM providers configured")).toBeNull();
  });

  it("shows the image provider switch once a language model is chosen and keeps it", async () => {
    keyring.set("ombrix.provider.ai.openai", JSON.stringify({ API_KEY: "sk" }));
    localStorage.setItem(STORAGE_KEYS.SELECTED_AI_PROVIDER, JSON.stringify({ provider: "openai", variables: {} }));
    await openPage();
    expect(screen.queryByText("Please select a language model provider")).toBeNull();
    const toggle = screen.getByLabelText("Use a different provider for images");
    expect(screen.queryByText("Select an image provider")).toBeNull();
    fireEvent.click(toggle);
    expect(await screen.findByText("Select an image provider")).toBeTruthy();
  });
});
