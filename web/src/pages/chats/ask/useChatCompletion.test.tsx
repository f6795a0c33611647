import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { hiringPlan, t0 } from "@/test-support/conversations";
import { sseResponse } from "@/test-support/streams";
import { openDashboardCore, showPage, type Page } from "@/pages/testing/render-page";
import { chooseProviders } from "@/test-support/app-core";

const stored = hiringPlan("A designer.");

const sse = (chunks: string[]) =>
  sseResponse(
    chunks.map((c) => `data: ${JSON.stringify({ choices: [{ delta: { content: c } }] })}\n\n`),
    { status: 200, headers: { "content-type": "text/event-stream" } },
  );

let page: Page;
let bodies: Record<string, unknown>[];
beforeEach(() => {
  localStorage.clear();
  page = openDashboardCore();
  page.store.seed(stored);
  chooseProviders(page.fake, { ai: { openai: { API_KEY: "sk-test", MODEL: "m-1" } } });
  bodies = [];
});
afterEach(() => {
  cleanup();
  page.fake.uninstall();
  vi.unstubAllGlobals();
});

async function ask(text: string) {
  const box = (await screen.findByPlaceholderText("Type a message...")) as HTMLTextAreaElement;
  fireEvent.change(box, { target: { value: text } });
  await act(async () => fireEvent.keyDown(box, { key: "Enter" }));
  return box;
}

describe("a follow-up question on the conversation page", () => {
  it("streams the answer, saves it under the page's id and keeps what the overlay saved meanwhile", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        bodies.push(JSON.parse(String(init.body)));
        // The overlay continues the same conversation while this answer streams.
        page.store.seed({
          ...stored,
          id: "tmp",
          messages: [{ id: "msg_9_user", role: "user", content: "Overlay question", timestamp: t0 + 5 }],
        });
        for (const m of page.store.messages) if (m.conversation_id === "tmp") m.conversation_id = "chat_1";
        page.store.conversations = page.store.conversations.filter((c) => c.id !== "tmp");
        return sse(["Hire ", "two."]);
      }),
    );
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    const box = await ask("And then?");
    expect(box.value).toBe("");
    // The page shows the conversation as read back from the database: both windows' questions.
    await waitFor(() => expect(screen.getByText("5 messages in this conversation")).toBeTruthy());

    const sent = bodies[0].messages as { role: string; content: unknown }[];
    expect(sent.slice(-3, -1).map((m) => m.content)).toEqual(["Who do we hire?", "A designer."]);
    expect(JSON.stringify(sent.at(-1))).toContain("And then?");
    const saved = page.store.messages
      .filter((m) => m.conversation_id === "chat_1")
      .sort((a, b) => a.timestamp - b.timestamp);
    expect(saved.map((m) => m.content)).toEqual([
      "Who do we hire?",
      "A designer.",
      "Overlay question",
      "And then?",
      "Hire two.",
    ]);
    expect(page.store.conversations.find((c) => c.id === "chat_1")?.title).toBe("Hiring plan");
    const [q, a] = saved.slice(-2);
    expect(a.timestamp - q.timestamp).toBe(1);
    expect(q.id).toBe(`msg_${q.timestamp}_user`);
  });

  it("saves a question asked on an id that is not stored as a new conversation titled by it", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => sse(["Fine."])),
    );
    showPage("/chats/view/chat_new");
    await ask("  How are you?  ");
    await waitFor(() => expect(page.store.conversations.find((c) => c.id === "chat_new")).toBeTruthy());
    expect(page.store.conversations.find((c) => c.id === "chat_new")?.title).toBe("How are you?");
  });

  it("shows a failed stream as the error and saves nothing", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("upstream down", { status: 500 })),
    );
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    await ask("And then?");
    expect(await screen.findByRole("alert")).toBeTruthy();
    expect(page.store.messages.filter((m) => m.conversation_id === "chat_1")).toHaveLength(2);
  });

  it("shows a failure in mid-answer as the error only: the answer keeps what came before it, and nothing is saved", async () => {
    const first = new TextEncoder().encode(
      `data: ${JSON.stringify({ choices: [{ delta: { content: "Hire " } }] })}\n\n`,
    );
    let sent = false;
    vi.stubGlobal(
      "fetch",
      vi.fn(
        async () =>
          new Response(
            new ReadableStream<Uint8Array>({
              pull(c) {
                if (sent) return c.error(new Error("connection reset"));
                sent = true;
                c.enqueue(first);
              },
            }),
            { status: 200, headers: { "content-type": "text/event-stream" } },
          ),
      ),
    );
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    await ask("And then?");
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("connection reset");
    expect(await screen.findByText("Hire")).toBeTruthy();
    // The error's text is not part of the answer shown in the conversation.
    const shown = screen.getAllByText(/connection reset/);
    expect(shown).toHaveLength(1);
    expect(alert.contains(shown[0])).toBe(true);
    expect(page.store.messages.filter((m) => m.conversation_id === "chat_1")).toHaveLength(2);
  });
});

describe("screenshots on the conversation page", () => {
  const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71])], name, { type: "image/png" });
  const pick = (files: File[]) =>
    act(async () => {
      fireEvent.change(screen.getByTestId("file-picker"), { target: { files } });
    });
  const shotButton = () => screen.getByRole("button", { name: /mode \(auto\)/ });

  it("an automatic screenshot asks at once with the prompt and sends it beside the images already attached", async () => {
    localStorage.setItem(
      "screenshot_config",
      JSON.stringify({ mode: "auto", autoPrompt: "What is on screen?", enabled: true }),
    );
    page.fake.handle("capture_to_base64", () => "U0NSRUVO");
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        bodies.push(JSON.parse(String(init.body)));
        return sse(["A chart."]);
      }),
    );
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    await pick([png("mine.png")]);
    await waitFor(() => expect(shotButton().getAttribute("aria-label")).toContain("1/6 files"));
    await act(async () => fireEvent.click(shotButton()));
    await waitFor(() => expect(page.store.messages.filter((m) => m.conversation_id === "chat_1")).toHaveLength(4));
    const question = JSON.stringify(bodies[0].messages);
    expect(question).toContain("What is on screen?");
    expect(question).toContain("U0NSRUVO");
    expect(question).toContain(btoa(String.fromCharCode(137, 80, 78, 71)));
    // The attachments went out with the question.
    await waitFor(() => expect(shotButton().getAttribute("aria-label")).toContain("0/6 files"));
  });

  it("an area selected while six images are attached is refused with the limit and asks nothing", async () => {
    localStorage.setItem(
      "screenshot_config",
      JSON.stringify({ mode: "auto", autoPrompt: "What is on screen?", enabled: false }),
    );
    page.fake.handle("start_screen_capture", () => null);
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    await act(async () => fireEvent.click(shotButton()));
    await waitFor(() => expect(page.fake.calls.some((c) => c.cmd === "start_screen_capture")).toBe(true));
    await pick([1, 2, 3, 4, 5, 6, 7].map((i) => png(`p${i}.png`)));
    await waitFor(() => expect(shotButton().getAttribute("aria-label")).toContain("6/6 files"));
    act(() => page.fake.emit("captured-selection", "U0VM"));
    expect((await screen.findByRole("alert")).textContent).toContain("You can only upload 6 files");
    expect(fetch).not.toHaveBeenCalled();
    expect(shotButton().getAttribute("aria-label")).toContain("6/6 files");
  });
});
