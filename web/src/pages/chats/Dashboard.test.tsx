import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { Conversation } from "@/lib/database";
import { CONVERSATION_DELETED_KEY } from "@/lib/conversation-notices";
import { openDashboardCore, showPage, type Page } from "@/pages/testing/render-page";

const day = (iso: string) => new Date(iso).getTime();
const conv = (id: string, title: string, updated: number, count = 2): Conversation => ({
  id,
  title,
  createdAt: updated - 1000,
  updatedAt: updated,
  messages: Array.from({ length: count }, (_, i) => ({
    id: `msg_${id}_${i}`,
    role: i % 2 ? ("assistant" as const) : ("user" as const),
    content: `${title} ${i}`,
    timestamp: updated - 100 + i,
  })),
});

let page: Page;
beforeEach(() => {
  localStorage.clear();
  page = openDashboardCore();
  page.store.seed(
    conv("a", "Budget review", day("2025-03-02T15:04:00")),
    conv("b", "Hiring plan", day("2025-03-02T09:30:00"), 4),
    conv("c", "Budget follow-up", day("2025-03-01T11:00:00")),
  );
});
afterEach(() => {
  cleanup();
  page.fake.uninstall();
});

const cards = () => screen.queryAllByTestId("conversation-card").map((c) => c.querySelector("span")!.textContent);
const headings = () => screen.queryAllByRole("heading", { level: 3 }).map((h) => h.textContent);

describe("the conversation list", () => {
  it("groups by day, newest first, and shows count and time", async () => {
    showPage("/chats");
    await waitFor(() => expect(cards()).toHaveLength(3));
    expect(headings()).toEqual(["Sun, Mar 2", "Sat, Mar 1"]);
    expect(cards()).toEqual(["Budget review", "Hiring plan", "Budget follow-up"]);
    const second = screen.getAllByTestId("conversation-card")[1];
    expect(within(second).getByText("4 messages")).toBeTruthy();
    expect(within(second).getByText("09:30 AM")).toBeTruthy();
  });

  it("searches titles ignoring case and names a search without matches", async () => {
    showPage("/chats");
    await waitFor(() => expect(cards()).toHaveLength(3));
    const search = screen.getByPlaceholderText("Search conversations...");
    fireEvent.change(search, { target: { value: "HIRING" } });
    expect(headings()).toEqual(["Sun, Mar 2"]);
    expect(cards()).toEqual(["Hiring plan"]);
    fireEvent.change(search, { target: { value: "nothing" } });
    expect(screen.getByText('No conversations match "nothing"')).toBeTruthy();
    fireEvent.change(search, { target: { value: "" } });
    expect(cards()).toHaveLength(3);
  });

  it("shows the empty state without conversations", async () => {
    page.store.conversations = [];
    page.store.messages = [];
    showPage("/chats");
    expect(await screen.findByText("No conversations found")).toBeTruthy();
    expect(screen.getByText("Start a new conversation to get started")).toBeTruthy();
  });

  it("deletes several, selected under a search, and tells the overlay of each", async () => {
    const notices: string[] = [];
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === CONVERSATION_DELETED_KEY) notices.push(JSON.parse(value).id);
      return setItem.call(this, key, value);
    };
    try {
      showPage("/chats");
      await waitFor(() => expect(cards()).toHaveLength(3));
      fireEvent.change(screen.getByPlaceholderText("Search conversations..."), { target: { value: "budget" } });
      fireEvent.click(screen.getByRole("button", { name: "Select" }));
      fireEvent.click(screen.getByText("Select All"));
      expect(screen.getByText("2 conversations selected")).toBeTruthy();
      expect(screen.getByText("Deselect All")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Delete" }));
      const dialog = await screen.findByRole("dialog");
      expect(within(dialog).getByText("Delete 2 Conversations")).toBeTruthy();
      expect(
        within(dialog).getByText("Are you sure you want to delete 2 conversations? This action cannot be undone."),
      ).toBeTruthy();
      await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Delete" })));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      expect(page.store.conversations.map((c) => c.id)).toEqual(["b"]);
      expect(page.store.messages.every((m) => m.conversation_id === "b")).toBe(true);
      expect(notices.sort()).toEqual(["a", "c"]);
      fireEvent.change(screen.getByPlaceholderText("Search conversations..."), { target: { value: "" } });
      await waitFor(() => expect(cards()).toEqual(["Hiring plan"]));
      expect(screen.getByRole("button", { name: "Select" })).toBeTruthy();
    } finally {
      Storage.prototype.setItem = setItem;
    }
  });

  it("keeps the list when the bulk delete fails", async () => {
    page.store.failOn("DELETE FROM messages WHERE conversation_id IN", "disk I/O error");
    showPage("/chats");
    await waitFor(() => expect(cards()).toHaveLength(3));
    fireEvent.click(screen.getByRole("button", { name: "Select" }));
    fireEvent.click(screen.getAllByTestId("conversation-card")[0]);
    expect(screen.getByText("1 conversation selected")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await act(async () =>
      fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Delete" })),
    );
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(page.store.conversations).toHaveLength(3);
    expect(cards()).toHaveLength(3);
  });
});
