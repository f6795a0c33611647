// The ask flow with a fake core; the request engine and the conversation
// store are replaced by scripted stand-ins (both are tested on their own and
// end to end).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { FakeCore } from "@/lib/core/fake";
import type { Conversation } from "@/lib/database";
import type { AIRequest } from "@/lib/functions";
import { chooseProviders, installAppCore, pastFirstStart } from "@/test-support/app-core";
import { renderHookWithApp, renderWithApp } from "@/test-support/render-app";

const engine = vi.hoisted(() => ({
  requests: [] as AIRequest[],
  script: null as null | ((r: AIRequest) => AsyncGenerator<string>),
}));
const store = vi.hoisted(() => ({
  saved: [] as Conversation[],
  byId: new Map<string, Conversation>(),
  readFailure: null as string | null,
  /** Every read's answer, in order. */
  reads: [] as Promise<Conversation | null>[],
}));

vi.mock("@/lib/functions", async (original) => ({
  ...(await original<typeof import("@/lib/functions")>()),
  fetchAIResponse: (r: AIRequest) => {
    engine.requests.push(r);
    return engine.script!(r);
  },
}));
vi.mock("@/lib/database", async (original) => ({
  ...(await original<typeof import("@/lib/database")>()),
  saveConversation: async (c: Conversation) => {
    store.saved.push(structuredClone(c));
    store.byId.set(c.id, structuredClone(c));
    return c;
  },
  getConversationById: (id: string) => {
    const read =
      store.readFailure !== null ? Promise.reject(store.readFailure) : Promise.resolve(store.byId.get(id) ?? null);
    store.reads.push(read);
    return read;
  },
  getConversationBesides: (id: string, knownIds: readonly string[]) => {
    const stored = store.byId.get(id);
    const read =
      store.readFailure !== null
        ? Promise.reject(store.readFailure)
        : Promise.resolve(
            stored ? { ...stored, messages: stored.messages.filter((m) => !knownIds.includes(m.id)) } : null,
          );
    store.reads.push(read);
    return read;
  },
}));

const { Completion } = await import("@/pages/app/components/Completion");
const { AIResponseError } = await import("@/lib/functions");
const { useCompletion, FOCUS_AFTER_MS } = await import("./useCompletion");

let fake: FakeCore;
beforeEach(() => {
  localStorage.clear();
  pastFirstStart();
  engine.requests = [];
  store.saved = [];
  store.byId.clear();
  store.readFailure = null;
  store.reads = [];
  fake = installAppCore("main");
  chooseProviders(fake, { ai: { openai: { API_KEY: "k", MODEL: "m" } } });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

async function mount() {
  await renderWithApp(<Completion isHidden={false} />, { strict: true });
  return screen.getByLabelText("Question") as HTMLInputElement;
}

/** Mounts the ask flow alone and gives access to its current value. */
async function mountProbe() {
  const { result } = await renderHookWithApp(useCompletion);
  return () => result.current;
}

/** A scripted stream: each piece comes in a task of its own, as from a network read (no test waits on it). */
async function* pieces(...parts: string[]) {
  for (const p of parts) {
    await new Promise((r) => setTimeout(r, 1));
    yield p;
  }
}

/** Types `text` and presses Enter; the tests wait for what follows. */
function ask(field: HTMLInputElement, text: string) {
  fireEvent.change(field, { target: { value: text } });
  fireEvent.keyDown(field, { key: "Enter" });
}

/** Waits until the bar's question has been answered: it no longer shows that it is generating. */
const answered = () => waitFor(() => expect(screen.queryByLabelText("Generating")).toBeNull());

/** Waits until `count` attachments are shown. */
const attached = (count: number) =>
  waitFor(() => expect(screen.getByLabelText("Attach images").textContent).toContain(String(count)));

const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71])], name, { type: "image/png" });

describe("asking in the bar", () => {
  it("streams the answer, saves the exchange titled by the question, and sends the history oldest first next time", async () => {
    engine.script = () => pieces("Hel", "lo **there**");
    const field = await mount();
    ask(field, "  What is up?  ");
    expect(await screen.findByTestId("answer")).toBeTruthy();
    await waitFor(() => expect(store.saved).toHaveLength(1));
    const first = store.saved[0];
    expect(first.title).toBe("What is up?");
    expect(first.messages.map((m) => [m.role, m.content])).toEqual([
      ["user", "What is up?"],
      ["assistant", "Hello **there**"],
    ]);
    expect(first.messages[1].timestamp - first.messages[0].timestamp).toBe(1);
    // The bar takes the saved exchange in, then empties the field.
    await waitFor(() => expect(field.value).toBe(""));

    engine.script = () => pieces("Second");
    ask(field, "And then?");
    await waitFor(() => expect(store.saved).toHaveLength(2));
    expect(engine.requests[1].history).toEqual([
      { role: "user", content: "What is up?" },
      { role: "assistant", content: "Hello **there**" },
    ]);
    expect(store.saved[1].id).toBe(first.id);
    expect(store.saved[1].title).toBe("What is up?");
    expect(store.saved[1].messages).toHaveLength(4);
  });

  it("a save keeps what the dashboard added to the same conversation meanwhile", async () => {
    engine.script = () => pieces("First answer");
    const field = await mount();
    ask(field, "First question");
    await waitFor(() => expect(store.saved).toHaveLength(1));
    await waitFor(() => expect(field.value).toBe(""));
    const first = store.saved[0];
    // The dashboard continues the conversation and saves it.
    const t = first.messages[1].timestamp;
    const dashboard = [
      { id: `msg_${t + 10}_user`, role: "user" as const, content: "Dashboard question", timestamp: t + 10 },
      { id: `msg_${t + 11}_assistant`, role: "assistant" as const, content: "Dashboard answer", timestamp: t + 11 },
    ];
    store.byId.set(first.id, { ...first, messages: [...first.messages, ...dashboard] });

    engine.script = () => pieces("Second answer");
    ask(field, "Bar question");
    await waitFor(() => expect(store.saved).toHaveLength(2));
    expect(store.saved[1].messages.map((m) => m.content)).toEqual([
      "First question",
      "First answer",
      "Dashboard question",
      "Dashboard answer",
      "Bar question",
      "Second answer",
    ]);
    await waitFor(() => expect(field.value).toBe(""));
    // The next question carries the whole stored conversation.
    engine.script = () => pieces("Third");
    ask(field, "Third question");
    await waitFor(() => expect(engine.requests).toHaveLength(3));
    expect(engine.requests[2].history!.map((m) => m.content)).toContain("Dashboard answer");
    // Its save waits for the next paint: left pending, it would land in the next test's store.
    await waitFor(() => expect(store.saved).toHaveLength(3));
  });

  it("the field takes the focus back after the answer, unless the user has put it elsewhere meanwhile", async () => {
    const other = document.body.appendChild(document.createElement("button"));
    // The bar's delayed refocus is caught as it is set, and run by the test once the focus has (or has not) moved.
    const timers = vi.spyOn(globalThis, "setTimeout");
    try {
      for (const movesFocus of [false, true]) {
        timers.mockClear();
        engine.script = () => pieces("Done.");
        const field = await mount();
        field.focus();
        ask(field, movesFocus ? "then a click elsewhere" : "nothing else");
        await waitFor(() => expect(engine.requests.length).toBeGreaterThan(0));
        // The field is given back as the answer ends, in the same task that asks for the focus.
        await answered();
        await waitFor(() => expect(field.disabled).toBe(false));
        if (movesFocus) other.focus();
        // The bar's refocus time has come: every timer of that delay set since the question runs now.
        const due = timers.mock.calls.filter(([, ms]) => ms === FOCUS_AFTER_MS).map(([fn]) => fn as () => void);
        expect(due.length).toBeGreaterThan(0);
        act(() => due.forEach((fn) => fn()));
        expect(document.activeElement).toBe(movesFocus ? other : field);
        cleanup();
        engine.requests = [];
      }
    } finally {
      timers.mockRestore();
      other.remove();
    }
  });

  it("an empty stream saves nothing and keeps the question and the attachments", async () => {
    engine.script = () => pieces();
    const field = await mount();
    fireEvent.change(screen.getByTestId("file-chooser"), { target: { files: [png("a.png")] } });
    await attached(1);
    ask(field, "anyone?");
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    await answered();
    expect(store.saved).toEqual([]);
    expect(field.value).toBe("anyone?");
    expect(screen.getByLabelText("Attach images").textContent).toContain("1");
  });

  it("two quick questions: only the second answer is shown and saved", async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    engine.script = (r) =>
      r.userMessage === "first"
        ? (async function* () {
            yield "old ";
            await gate;
            yield "late";
          })()
        : pieces("new answer");
    const c = await mountProbe();
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => void (first = c().submit("first")));
    // The second comes while the first is on its way.
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    act(() => void (second = c().submit("second")));
    await waitFor(() => expect(engine.requests).toHaveLength(2));
    release();
    // Both end: the first with its late piece, the second once saved.
    await act(() => Promise.all([first, second]));
    await waitFor(() => expect(store.saved).toHaveLength(1));
    expect(store.saved[0].messages.map((m) => m.content)).toEqual(["second", "new answer"]);
    expect(c().response).toBe("new answer");
  });

  it("Stop ends an endless answer, keeps what arrived and saves nothing", async () => {
    engine.script = (r) =>
      (async function* () {
        yield "so far";
        await new Promise<void>((resolve) => r.signal?.addEventListener("abort", () => resolve()));
      })();
    const c = await mountProbe();
    let asked!: Promise<void>;
    act(() => void (asked = c().submit("endless")));
    await waitFor(() => expect(c().response).toBe("so far"));
    expect(c().isLoading).toBe(true);
    act(() => c().cancel());
    await act(() => asked);
    expect(c().isLoading).toBe(false);
    expect(c().response).toBe("so far");
    expect(store.saved).toEqual([]);
    expect(engine.requests[0].signal?.aborted).toBe(true);
  });

  it("a failed answer shows its error, keeps what arrived, and saves nothing", async () => {
    const message = "The answer was cut off: the connection ended before the provider finished";
    engine.script = () =>
      (async function* () {
        yield "partial ";
        yield message;
        throw new AIResponseError(message, "after-send");
      })();
    const field = await mount();
    ask(field, "go");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(`Error: ${message}`));
    expect(screen.getByTestId("answer").textContent?.trim()).toBe("partial");
    expect(store.saved).toEqual([]);
    expect(field.value).toBe("go");
  });

  it("without a selected provider the bar says so", async () => {
    localStorage.removeItem("curl_selected_ai_provider");
    engine.script = () => pieces("x");
    const field = await mount();
    ask(field, "hello");
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe("Error: Please select an AI provider in settings"),
    );
    expect(engine.requests).toEqual([]);
  });
});

describe("attachments", () => {
  it("Enter in an empty field sends nothing; the listen-mode query shortcut sends the images with the screenshot prompt", async () => {
    engine.script = () => pieces("seen");
    const field = await mount();
    fireEvent.change(screen.getByTestId("file-chooser"), { target: { files: [png("a.png"), png("b.png")] } });
    await attached(2);
    fireEvent.keyDown(field, { key: "Enter" });
    // A question that goes out shows that it is being answered at once.
    expect(screen.queryByLabelText("Generating")).toBeNull();
    expect(engine.requests).toEqual([]);
    act(() => fake.emit("listen-mode-query", null));
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.requests[0].userMessage).toBe("Analyze this screenshot and provide insights");
    expect(engine.requests[0].imagesBase64).toHaveLength(2);
    // Its save waits for the next paint: left pending, it would land in the next test's store.
    await waitFor(() => expect(store.saved).toHaveLength(1));
  });

  it("eight chosen images add six; pasting three with five attached adds one; other files are skipped", async () => {
    await mount();
    const chooser = screen.getByTestId("file-chooser");
    const eight = Array.from({ length: 8 }, (_, i) => png(`${i}.png`));
    fireEvent.change(chooser, { target: { files: [new File(["x"], "notes.txt", { type: "text/plain" }), ...eight] } });
    await attached(6);

    cleanup();
    const field = await mount();
    fireEvent.change(screen.getByTestId("file-chooser"), { target: { files: eight.slice(0, 5) } });
    await attached(5);
    const items = [png("p1.png"), png("p2.png"), png("p3.png")].map((f) => ({
      kind: "file",
      type: f.type,
      getAsFile: () => f,
    }));
    fireEvent.paste(field, { clipboardData: { items } });
    await attached(6);
  });
});

describe("a conversation opened from the dashboard", () => {
  const earlier: Conversation = {
    id: "chat_earlier",
    title: "Trip planning",
    createdAt: 1_000,
    updatedAt: 2_000,
    messages: [
      { id: "msg_1000_user", role: "user", content: "Where to in May?", timestamp: 1_000 },
      { id: "msg_1001_assistant", role: "assistant", content: "Lisbon.", timestamp: 1_001 },
    ],
  };
  /**
   * What the dashboard's write of the selection key looks like in this window.
   * Waits for the bar's read of the chosen conversation, if it makes one: the
   * bar handles the answer before this wait ends.
   */
  const selected = async (newValue: string) => {
    const reads = store.reads.length;
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "ombrix-conversation-selected", newValue }));
    });
    const read = store.reads.at(reads);
    if (read)
      await act(() =>
        read.then(
          () => undefined,
          () => undefined,
        ),
      );
  };

  it("continues in the bar: the next question carries its history and is saved into it under its title", async () => {
    store.byId.set(earlier.id, structuredClone(earlier));
    engine.script = () => pieces("Porto too.");
    const field = await mount();
    await selected(JSON.stringify({ id: earlier.id, timestamp: 5 }));
    expect(screen.getByLabelText("View Current Conversation").textContent).toContain("2");

    ask(field, "Anything else?");
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.requests[0].history).toEqual([
      { role: "user", content: "Where to in May?" },
      { role: "assistant", content: "Lisbon." },
    ]);
    await waitFor(() => expect(store.saved).toHaveLength(1));
    const saved = store.saved[0];
    expect([saved.id, saved.title, saved.createdAt]).toEqual([earlier.id, "Trip planning", 1_000]);
    expect(saved.messages.map((m) => m.content)).toEqual([
      "Where to in May?",
      "Lisbon.",
      "Anything else?",
      "Porto too.",
    ]);
  });

  it("ignores a selection that is not JSON (logged) or names no stored conversation", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    engine.script = () => pieces("Fresh.");
    const field = await mount();
    await selected("{not json");
    await selected(JSON.stringify({ id: "chat_gone", timestamp: 6 }));
    expect(logged.mock.calls.map((c) => c[0])).toContain("Failed to parse conversation selection:");
    expect(screen.queryByLabelText("View Current Conversation")).toBeNull();
    ask(field, "Hi");
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.requests[0].history).toEqual([]);
    await waitFor(() => expect(store.saved).toHaveLength(1));
    logged.mockRestore();
  });

  it("a database that cannot be read says so in the bar, and the next question starts afresh", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    store.byId.set(earlier.id, structuredClone(earlier));
    store.readFailure = "database disk image is malformed";
    engine.script = () => pieces("Fresh.");
    const field = await mount();
    await selected(JSON.stringify({ id: earlier.id, timestamp: 8 }));
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "Error: Could not open the conversation: database disk image is malformed",
      ),
    );
    expect(logged).toHaveBeenCalled();
    expect(screen.queryByLabelText("View Current Conversation")).toBeNull();
    store.readFailure = null;
    ask(field, "Hi");
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.requests[0].history).toEqual([]);
    await waitFor(() => expect(store.saved).toHaveLength(1));
    logged.mockRestore();
  });

  it("deleting the open conversation in the dashboard starts a new one", async () => {
    store.byId.set(earlier.id, structuredClone(earlier));
    engine.script = () => pieces("New.");
    const field = await mount();
    await selected(JSON.stringify({ id: earlier.id, timestamp: 7 }));
    act(() => {
      window.dispatchEvent(new CustomEvent("conversationDeleted", { detail: "chat_other" }));
    });
    expect(screen.getByLabelText("View Current Conversation")).toBeTruthy();
    act(() => {
      window.dispatchEvent(new CustomEvent("conversationDeleted", { detail: earlier.id }));
    });
    expect(screen.queryByLabelText("View Current Conversation")).toBeNull();
    ask(field, "Start over");
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.requests[0].history).toEqual([]);
    await waitFor(() => expect(store.saved).toHaveLength(1));
    expect(store.saved[0].id).not.toBe(earlier.id);
  });
});

describe("screenshots in the bar", () => {
  const storeScreenshotConfig = (config: object) => localStorage.setItem("screenshot_config", JSON.stringify(config));
  const button = () => screen.getByTestId("screenshot-button") as HTMLButtonElement;

  it("a selection in manual mode joins the next question; the button waits for it", async () => {
    storeScreenshotConfig({ enabled: false, mode: "manual", autoPrompt: "" });
    fake.handle("start_screen_capture", () => null);
    engine.script = () => pieces("a chart");
    const field = await mount();
    expect(button().title).toBe("Selection mode (manual) - 0/6 files");
    fireEvent.click(button());
    await waitFor(() => expect(fake.calls.map((c) => c.cmd)).toContain("start_screen_capture"));
    expect(button().disabled).toBe(true);

    act(() => fake.emit("captured-selection", "U0VMRUNURUQ="));
    await waitFor(() => expect(button().disabled).toBe(false));
    expect(screen.getByLabelText("Attach images").textContent).toContain("1");
    expect(engine.requests).toEqual([]);

    ask(field, "What is this?");
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.requests[0].userMessage).toBe("What is this?");
    expect(engine.requests[0].imagesBase64).toEqual(["U0VMRUNURUQ="]);
    // Its save waits for the next paint: left pending, it would land in the next test's store.
    await waitFor(() => expect(store.saved).toHaveLength(1));
  });

  it("automatic mode asks about the whole-screen picture at once, alone, with the prompt", async () => {
    storeScreenshotConfig({ enabled: true, mode: "auto", autoPrompt: "Describe the screen" });
    fake.handle("capture_to_base64", () => "V0hPTEU=");
    engine.script = () => pieces("a desktop");
    await mount();
    fireEvent.change(screen.getByTestId("file-chooser"), { target: { files: [png("a.png")] } });
    await attached(1);
    fireEvent.click(button());
    await waitFor(() => expect(engine.requests).toHaveLength(1));
    expect(engine.requests[0].userMessage).toBe("Describe the screen");
    expect(engine.requests[0].imagesBase64).toEqual(["V0hPTEU="]);
    // The attachment chosen before stays for the next question, also once the exchange is saved.
    await waitFor(() => expect(store.saved).toHaveLength(1));
    expect(screen.getByLabelText("Attach images").textContent).toContain("1");
  });

  it("with six images attached a selection that arrives is refused and the capture ends", async () => {
    storeScreenshotConfig({ enabled: false, mode: "manual", autoPrompt: "" });
    fake.handle("start_screen_capture", () => null);
    const c = await mountProbe();
    await act(() => c().captureScreenshot());
    expect(c().isScreenshotLoading).toBe(true);
    act(() =>
      c().setState({
        attachedFiles: Array.from({ length: 6 }, (_, i) => ({
          id: `${i}`,
          name: `${i}.png`,
          type: "image/png",
          base64: "eA==",
          size: 1,
        })),
      }),
    );
    act(() => fake.emit("captured-selection", "U0VM"));
    // The capture ends once the selection has been handled.
    await waitFor(() => expect(c().isScreenshotLoading).toBe(false));
    expect(c().error).toBe("You can only upload 6 files");
    expect(c().attachedFiles).toHaveLength(6);
    expect(c().isScreenshotLoading).toBe(false);
  });

  it("a refused grab shows the capture failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.handle("capture_to_base64", () => {
      throw "Failed to capture monitor 0: BadMatch";
    });
    await mount();
    fireEvent.click(button());
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe("Error: Failed to capture screenshot. Please try again."),
    );
    expect(button().disabled).toBe(false);
  });
});
