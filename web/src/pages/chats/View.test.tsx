import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { CONVERSATION_SELECTED_KEY } from "@/config/constants";
import { hiringPlan } from "@/test-support/conversations";
import { openDashboardCore, showPage, type Page } from "@/pages/testing/render-page";

const stored = hiringPlan("A **designer**.");

let page: Page;
beforeEach(() => {
  localStorage.clear();
  page = openDashboardCore();
  page.store.seed(stored);
});
afterEach(() => {
  cleanup();
  page.fake.uninstall();
  vi.useRealTimers();
});

describe("the conversation page", () => {
  it("shows the conversation with its header and messages", async () => {
    showPage("/chats/view/chat_1");
    expect(await screen.findByText("Hiring plan")).toBeTruthy();
    expect(screen.getByText("2 messages in this conversation")).toBeTruthy();
    const messages = screen.getAllByTestId("message");
    expect(messages.map((m) => m.dataset.role)).toEqual(["user", "assistant"]);
    expect(screen.getByText("Sun, Mar 2")).toBeTruthy();
    expect(within(messages[0]).getByText("09:30 AM")).toBeTruthy();
  });

  it("downloads the conversation as Markdown under its cleaned title", async () => {
    const blobs: Blob[] = [];
    const names: string[] = [];
    URL.createObjectURL = (b: Blob) => (blobs.push(b), "blob:x");
    URL.revokeObjectURL = () => {};
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    fireEvent.click(screen.getByRole("button", { name: "Download" }));
    expect(names).toEqual(["hiring_plan.md"]);
    expect(blobs[0].type).toBe("text/markdown");
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(blobs[0]);
    });
    expect(text.startsWith("# Hiring plan\n\n")).toBe(true);
    expect(text.endsWith("## USER: Who do we hire?\n\n## ASSISTANT: A **designer**.")).toBe(true);
    expect(screen.getByRole("button", { name: "Downloaded" })).toHaveProperty("disabled", true);
    click.mockRestore();
  });

  it("hands the conversation to the overlay with a fresh record each time", async () => {
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    fireEvent.click(screen.getByRole("button", { name: "Open in Overlay" }));
    const first = JSON.parse(localStorage.getItem(CONVERSATION_SELECTED_KEY)!);
    expect(first.id).toBe("chat_1");
    expect(screen.getByRole("button", { name: "Attached" })).toHaveProperty("disabled", true);
    await waitFor(() => expect(screen.getByRole("button", { name: "Open in Overlay" })).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Open in Overlay" }));
    const second = JSON.parse(localStorage.getItem(CONVERSATION_SELECTED_KEY)!);
    expect(second.timestamp).toBeGreaterThan(first.timestamp);
  });

  it("deletes the conversation after confirmation", async () => {
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = await screen.findByRole("dialog");
    expect(
      within(dialog).getByText("Are you sure you want to delete this conversation? This action cannot be undone."),
    ).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Delete" })));
    await waitFor(() => expect(page.store.conversations).toHaveLength(0));
    expect(JSON.parse(localStorage.getItem("ombrix-conversation-deleted")!).id).toBe("chat_1");
  });

  it("asks for a provider before sending a follow-up", async () => {
    showPage("/chats/view/chat_1");
    await screen.findByText("Hiring plan");
    const box = screen.getByPlaceholderText("Type a message...");
    fireEvent.change(box, { target: { value: "And then?" } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(await screen.findByText("Please select an AI provider in settings")).toBeTruthy();
    expect((box as HTMLTextAreaElement).value).toBe("And then?");
  });
});
