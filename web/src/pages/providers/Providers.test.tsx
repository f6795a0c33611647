import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { STORAGE_KEYS } from "@/config/constants";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore, sent } from "@/test-support/app-core";
import { renderWithApp } from "@/test-support/render-app";
import { DownloadToast } from "@/components/DownloadToast";
import { Providers } from "./Providers";

// The model lists the cards asked for, by key: the real requests, recorded so
// that a test can wait for a list's answer to reach the card.
const modelLists = vi.hoisted(() => new Map<string, Promise<unknown>>());
vi.mock("@/lib/functions", async (original) => {
  const m = await original<typeof import("@/lib/functions")>();
  return {
    ...m,
    fetchAvailableModels: (template: string, values: Record<string, string>) => {
      const list = m.fetchAvailableModels(template, values);
      modelLists.set(values.API_KEY, list);
      return list;
    },
  };
});

let fake: FakeCore;
let keyring: Map<string, string>;
let locked: boolean;

beforeEach(() => {
  localStorage.clear();
  modelLists.clear();
  keyring = new Map();
  locked = false;
  fake = installAppCore("dashboard");
  fake.handle("whisper_list_models", () => []);
  fake.handle("whisper_get_active_model", () => null);
  const guard = () => {
    if (locked) throw "The keyring is locked";
  };
  fake.handle("plugin:credentials|get", ({ name }) => (guard(), keyring.get(String(name)) ?? null));
  fake.handle(
    "plugin:credentials|save",
    ({ name, value }) => (guard(), void keyring.set(String(name), String(value)), null),
  );
  fake.handle("plugin:credentials|remove", ({ name }) => (guard(), void keyring.delete(String(name)), null));
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

const openPage = () => renderWithApp(<Providers />, { router: true, downloads: true });

/** Opens an AI provider's card once the card has asked the credential store for its values. */
async function openCard(id: string) {
  const card = await waitFor(() => document.querySelector<HTMLElement>(`[data-provider="${id}"]`)!);
  await waitFor(() =>
    expect(sent(fake, "plugin:credentials|get")).toContainEqual({ name: `ombrix.provider.ai.${id}` }),
  );
  const header = card.querySelector('[role="button"]')!;
  fireEvent.click(header);
  expect(header.getAttribute("aria-expanded")).toBe("true");
  return card;
}

describe("AI provider card", () => {
  it("saves the variables to the credential store, masks the key and reads them back", async () => {
    await openPage();
    let card = await openCard("openai");
    const key = card.querySelector<HTMLInputElement>("#openai-API_KEY")!;
    expect(key.type).toBe("password");
    fireEvent.change(key, { target: { value: "sk-secret" } });
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() =>
      expect(JSON.parse(keyring.get("ombrix.provider.ai.openai") ?? "null")).toEqual({ API_KEY: "sk-secret" }),
    );

    expect(JSON.stringify({ ...localStorage })).not.toContain("sk-secret");

    cleanup();
    await openPage();
    card = await openCard("openai");
    const again = card.querySelector<HTMLInputElement>("#openai-API_KEY")!;
    await waitFor(() => expect(again.value).toBe("sk-secret"));
    expect(again.type).toBe("password");
    fireEvent.click(screen.getByLabelText("Show API key"));
    expect(again.type).toBe("text");
  });

  it("with a keyring that cannot be read, says so once above the cards", async () => {
    locked = true;
    await openPage();
    expect((await screen.findAllByTestId("keyring-error")).map((e) => e.textContent)).toEqual([
      "The system keyring could not be read (The keyring is locked). Unlock or set up the keyring, then reopen this page.",
    ]);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
  });

  it("says so when the keyring is locked and stores nothing", async () => {
    await openPage();
    const card = await openCard("openai");
    locked = true;
    fireEvent.change(card.querySelector("#openai-API_KEY")!, { target: { value: "sk-x" } });
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() =>
      expect(card.textContent).toContain("Nothing was saved: the system keyring refused (The keyring is locked)"),
    );
    expect(keyring.size).toBe(0);
  });
});

describe("the model list while a key is typed", () => {
  it("is asked for once, when the typing pauses", async () => {
    const asked: string[] = [];
    let rid = 0;
    const auth = new Map<number, string>();
    fake.handle("plugin:http|fetch", ({ clientConfig }) => {
      const config = clientConfig as { url: string; headers: [string, string][] };
      asked.push(config.url);
      auth.set(++rid, Object.fromEntries(config.headers).authorization ?? "");
      return rid;
    });
    fake.handle("plugin:http|fetch_send", ({ rid: id }) => ({
      status: 200,
      statusText: "OK",
      url: "",
      headers: [],
      id,
    }));
    fake.handle("plugin:http|fetch_read_body", ({ rid: id }) => ({
      data: btoa(JSON.stringify({ data: [{ id: `model-for-${auth.get(id as number)}` }] })),
      done: true,
    }));
    fake.handle("plugin:http|fetch_cancel", () => null);

    await openPage();
    const card = await openCard("groq");
    const key = card.querySelector<HTMLInputElement>("#groq-API_KEY")!;
    const typed = "gsk-typed-key";
    for (let i = 1; i <= typed.length; i++) fireEvent.change(key, { target: { value: typed.slice(0, i) } });
    await waitFor(() => expect(screen.getByRole("combobox", { name: "Model" })).toBeTruthy());
    expect(asked).toEqual(["https://api.groq.com/openai/v1/models"]);
    expect([...auth.values()]).toEqual([`Bearer ${typed}`]);
  });
});

describe("the model list of a key changed since", () => {
  it("is dropped when it comes after the list of the key typed last", async () => {
    const auth = new Map<number, string>();
    const release = new Map<string, () => void>();
    const served: string[] = [];
    let rid = 0;
    fake.handle("plugin:http|fetch", ({ clientConfig }) => {
      const config = clientConfig as { headers: [string, string][] };
      auth.set(++rid, Object.fromEntries(config.headers).authorization ?? "");
      return rid;
    });
    // Each key's reply waits until the test lets it go.
    fake.handle(
      "plugin:http|fetch_send",
      ({ rid: id }) =>
        new Promise((resolve) =>
          release.set(auth.get(id as number)!, () => resolve({ status: 200, statusText: "OK", url: "", headers: [] })),
        ),
    );
    fake.handle("plugin:http|fetch_read_body", ({ rid: id }) => {
      const key = auth.get(id as number)!;
      served.push(key);
      // The first key's list has a model; the second key's list is empty.
      const data = key.endsWith("first") ? [{ id: "model-of-the-first-key" }] : [];
      return { data: btoa(JSON.stringify({ data })), done: true };
    });
    fake.handle("plugin:http|fetch_cancel", () => null);

    await openPage();
    const card = await openCard("groq");
    const key = card.querySelector<HTMLInputElement>("#groq-API_KEY")!;
    fireEvent.change(key, { target: { value: "gsk-first" } });
    await waitFor(() => expect(release.has("Bearer gsk-first")).toBe(true));
    fireEvent.change(key, { target: { value: "gsk-second" } });
    await waitFor(() => expect(release.has("Bearer gsk-second")).toBe(true));
    act(() => release.get("Bearer gsk-second")!());
    await waitFor(() => expect(served).toEqual(["Bearer gsk-second"]));
    act(() => release.get("Bearer gsk-first")!());
    await waitFor(() => expect(served).toEqual(["Bearer gsk-second", "Bearer gsk-first"]));
    // The first key's list has reached the card (which had asked for it first).
    await act(() => modelLists.get("gsk-first")!);
    expect(screen.queryByRole("combobox", { name: "Model" })).toBeNull();
  });
});

describe("the card's header", () => {
  it.each(["Enter", " "])(
    "%j on a button inside it does that button's work without opening or closing the card",
    async (keyName) => {
      await openPage();
      const card = await openCard("openai");
      const header = card.querySelector('[role="button"]')!;
      fireEvent.change(card.querySelector("#openai-API_KEY")!, { target: { value: "sk-stored" } });
      fireEvent.change(card.querySelector("#openai-MODEL")!, { target: { value: "gpt-x" } });
      fireEvent.click(screen.getByText("Save"));
      await waitFor(() => expect(card.textContent).toContain("Unconfigure"));
      fireEvent.click(header);
      expect(header.getAttribute("aria-expanded")).toBe("false");
      const unconfigure = screen.getAllByText("Unconfigure")[0].closest("button")!;
      expect(card.contains(unconfigure)).toBe(true);
      // A key press on a focused button reaches the header too; the browser then clicks the button.
      fireEvent.keyDown(unconfigure, { key: keyName });
      fireEvent.click(unconfigure);
      await waitFor(() => expect(keyring.has("ombrix.provider.ai.openai")).toBe(false));
      await waitFor(() => expect(card.textContent).not.toContain("Unconfigure"));
      expect(header.getAttribute("aria-expanded")).toBe("false");
      // On the header itself the key still toggles it.
      fireEvent.keyDown(header, { key: keyName });
      expect(header.getAttribute("aria-expanded")).toBe("true");
    },
  );
});

describe("custom providers", () => {
  async function add(name: string, url: string) {
    fireEvent.click(screen.getByText("Add Provider"));
    fireEvent.change(screen.getByLabelText("Provider Name"), { target: { value: name } });
    fireEvent.change(screen.getByLabelText("Base URL"), { target: { value: url } });
    fireEvent.click(screen.getAllByText("Add Provider").at(-1)!);
  }

  it("adds a provider with a trimmed address and lists it", async () => {
    await openPage();
    await add("  Loopback  ", "  http://127.0.0.1:8080/v1/ ");
    const stored = await waitFor(() => JSON.parse(localStorage.getItem(STORAGE_KEYS.CUSTOM_AI_PROVIDERS)!));
    expect(stored).toHaveLength(1);
    expect(stored[0].name).toBe("Loopback");
    expect(stored[0].curl.split("\n")[0]).toBe("curl http://127.0.0.1:8080/v1/chat/completions \\");
    expect(await screen.findByText("Custom Providers")).toBeTruthy();
    expect(await screen.findByText("Loopback")).toBeTruthy();
  });

  it("refuses an address that could break out of the template and stores nothing", async () => {
    await openPage();
    await add("Bad", 'https://h/v1" -H "x');
    expect((await screen.findByRole("alert")).textContent).toBe(
      "The URL must not contain blanks, quotes or backslashes",
    );
    expect(localStorage.getItem(STORAGE_KEYS.CUSTOM_AI_PROVIDERS)).toBeNull();
  });
});

describe("local recogniser card", () => {
  it("lists a model as downloaded once its download completes, however long it took", async () => {
    let onDisk = false;
    fake.handle("whisper_list_models", () => [
      { id: "base.en", name: "Base English", description: "Fast", size_label: "~140MB", is_downloaded: onDisk },
    ]);
    fake.handle("whisper_download_model", () => new Promise(() => {}));
    await openPage();
    fireEvent.mouseDown(screen.getByText("STT Providers"), { button: 0 });
    const card = await waitFor(() => document.querySelector<HTMLElement>('[data-provider="local-whisper"]')!);
    await waitFor(() => expect(card.textContent).toContain("Not Downloaded"));
    fireEvent.click(screen.getByText("Download"));
    await waitFor(() => expect(sent(fake, "whisper_download_model")).toHaveLength(1));

    onDisk = true;
    act(() => fake.emit("whisper-download-completed", "base.en"));
    await waitFor(() => expect(card.textContent).not.toContain("Not Downloaded"));
    expect(card.textContent).toContain("Downloaded");
    expect(screen.queryByText("Download")).toBeNull();
  });

  it("ends the download toast when the core answers that the model is there, without any download events", async () => {
    let onDisk = false;
    fake.handle("whisper_list_models", () => [
      { id: "base.en", name: "Base English", description: "Fast", size_label: "~140MB", is_downloaded: onDisk },
    ]);
    // The page's list was stale: the file is already there, so the core answers at once and sends no event.
    fake.handle("whisper_download_model", () => {
      onDisk = true;
      return "/models/ggml-base.en.bin";
    });
    await renderWithApp(
      <>
        <Providers />
        <DownloadToast />
      </>,
      { router: true, downloads: true },
    );
    fireEvent.mouseDown(screen.getByText("STT Providers"), { button: 0 });
    const card = await waitFor(() => document.querySelector<HTMLElement>('[data-provider="local-whisper"]')!);
    fireEvent.click(await screen.findByText("Download"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toContain("Download complete"));
    expect(screen.getByRole("status").textContent).not.toContain("Downloading");
    await waitFor(() => expect(card.textContent).not.toContain("Not Downloaded"));
  });
});
