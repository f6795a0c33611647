import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { openDashboardCore, showPage, type Page } from "@/pages/testing/render-page";

let page: Page;
beforeEach(() => {
  localStorage.clear();
  page = openDashboardCore();
});
afterEach(() => {
  cleanup();
  page.fake.uninstall();
});

const names = () => screen.queryAllByTestId("prompt-card").map((c) => c.querySelector("div.truncate")!.textContent);
const activeCard = () => screen.queryAllByTestId("prompt-card").find((c) => c.getAttribute("aria-pressed") === "true");

async function create(name: string, text: string) {
  fireEvent.click(screen.getByRole("button", { name: "Create New" }));
  const dialog = await screen.findByRole("dialog");
  expect(within(dialog).getByText("Create System Prompt")).toBeTruthy();
  fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: name } });
  fireEvent.change(within(dialog).getByLabelText("System Prompt"), { target: { value: text } });
  await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Create" })));
  await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
}

async function openMenu(name: string, entry: "Edit" | "Delete") {
  const card = screen.getAllByTestId("prompt-card").find((c) => c.textContent?.includes(name))!;
  const trigger = within(card).getByRole("button", { name: `Actions for ${name}` });
  fireEvent.keyDown(trigger, { key: "Enter" });
  fireEvent.click(await screen.findByRole("menuitem", { name: entry }));
  return screen.findByRole("dialog");
}

describe("the system prompts page", () => {
  it("creates, edits, selects, searches and deletes prompts, keeping the active text in step", async () => {
    showPage("/system-prompts");
    expect(await screen.findByText("No prompts found")).toBeTruthy();

    await create("Reviewer", "Review code carefully.");
    await create("Writer", "Write  vividly.");
    expect(names()).toEqual(["Reviewer", "Writer"]); // oldest first
    // A new prompt becomes the active one.
    expect(activeCard()?.textContent).toContain("Writer");
    expect(localStorage.getItem("system_prompt")).toBe("Write  vividly.");
    expect(localStorage.getItem("selected_system_prompt_id")).toBe("2");

    // Selecting by click.
    localStorage.setItem("selected_ombrix_prompt", "old");
    fireEvent.click(screen.getAllByTestId("prompt-card")[0]);
    expect(localStorage.getItem("system_prompt")).toBe("Review code carefully.");
    expect(localStorage.getItem("selected_system_prompt_id")).toBe("1");
    expect(localStorage.getItem("selected_ombrix_prompt")).toBeNull();

    // Editing the active prompt's text reaches the stored active text.
    let dialog = await openMenu("Reviewer", "Edit");
    expect(within(dialog).getByText("Edit System Prompt")).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText("System Prompt"), { target: { value: "Review gently." } });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Update" })));
    await waitFor(() => expect(localStorage.getItem("system_prompt")).toBe("Review gently."));
    expect(page.store.prompts.find((p) => p.id === 1)?.prompt).toBe("Review gently.");

    // Search matches the text, not only the name.
    fireEvent.change(screen.getByPlaceholderText("Search system prompts..."), { target: { value: "VIVID" } });
    expect(names()).toEqual(["Writer"]);
    fireEvent.change(screen.getByPlaceholderText("Search system prompts..."), { target: { value: "" } });

    // Deleting the active prompt lets the selection go and keeps its text active.
    dialog = await openMenu("Reviewer", "Delete");
    expect(within(dialog).getByText('Are you sure you want to delete "Reviewer"?')).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Delete" })));
    await waitFor(() => expect(names()).toEqual(["Writer"]));
    expect(activeCard()).toBeUndefined();
    expect(localStorage.getItem("selected_system_prompt_id")).toBeNull();
    expect(localStorage.getItem("system_prompt")).toBe("Review gently.");
  });

  it("keeps the confirm button disabled for blank fields", async () => {
    showPage("/system-prompts");
    await screen.findByText("No prompts found");
    fireEvent.click(screen.getByRole("button", { name: "Create New" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "   " } });
    fireEvent.change(within(dialog).getByLabelText("System Prompt"), { target: { value: "text" } });
    expect(within(dialog).getByRole("button", { name: "Create" })).toHaveProperty("disabled", true);
  });

  it("shows a failed save on the page and keeps the dialog with what was typed", async () => {
    page.store.failOn("INSERT INTO system_prompts", "database is locked");
    showPage("/system-prompts");
    await screen.findByText("No prompts found");
    fireEvent.click(screen.getByRole("button", { name: "Create New" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Kept" } });
    fireEvent.change(within(dialog).getByLabelText("System Prompt"), { target: { value: "Typed" } });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Create" })));
    // The page behind the open dialog shows the store's message.
    expect(await screen.findByText("database is locked")).toBeTruthy();
    expect(within(screen.getByRole("dialog")).getByLabelText("Name")).toHaveProperty("value", "Kept");
  });
});
