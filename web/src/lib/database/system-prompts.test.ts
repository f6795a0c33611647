import { afterEach, describe, expect, it } from "vitest";
import { closePage, openFreshPage, ok, type SqlScript } from "./testing/fake-sql";

async function openPage(script: SqlScript = {}) {
  const { sql } = await openFreshPage(script);
  const prompts = await import("./system-prompts");
  return { sql, prompts };
}

afterEach(closePage);

const row = {
  id: 7,
  name: "Ombrix",
  prompt: "Be brief",
  created_at: "2025-01-01 10:00:00",
  updated_at: "2025-01-01 10:00:00",
};

describe("system prompts", () => {
  it("create trims, inserts name and prompt, and answers the row of the new id", async () => {
    const { sql, prompts } = await openPage({ execute: () => ok(1, 7), select: () => [row] });
    await expect(prompts.createSystemPrompt({ name: "  Ombrix ", prompt: "Be brief\n" })).resolves.toEqual(row);
    expect(sql.statements()).toEqual([
      {
        op: "execute",
        query: "INSERT INTO system_prompts (name, prompt) VALUES (?, ?)",
        values: ["Ombrix", "Be brief"],
      },
      { op: "select", query: "SELECT * FROM system_prompts WHERE id = ?", values: [7] },
    ]);
  });

  it("create fails when the new row cannot be read back", async () => {
    const { prompts } = await openPage({ execute: () => ok(1, 7), select: () => [] });
    await expect(prompts.createSystemPrompt({ name: "a", prompt: "b" })).rejects.toThrow(
      "Failed to retrieve created system prompt",
    );
  });

  it.each([
    [
      "create, blank name",
      (p: Prompts) => p.createSystemPrompt({ name: "  ", prompt: "x" }),
      "System prompt name cannot be empty",
    ],
    [
      "create, blank text",
      (p: Prompts) => p.createSystemPrompt({ name: "n", prompt: "\n" }),
      "System prompt text cannot be empty",
    ],
    [
      "update, blank name",
      (p: Prompts) => p.updateSystemPrompt(7, { name: " " }),
      "System prompt name cannot be empty",
    ],
    [
      "update, blank text",
      (p: Prompts) => p.updateSystemPrompt(7, { name: "n", prompt: "" }),
      "System prompt text cannot be empty",
    ],
    ["update, nothing given", (p: Prompts) => p.updateSystemPrompt(7, {}), "No fields to update"],
  ])("%s fails and sends nothing", async (_, call, text) => {
    const { sql, prompts } = await openPage();
    await expect(call(prompts)).rejects.toThrow(text);
    expect(sql.statements()).toEqual([]);
  });

  it.each([
    [{ name: " New " }, "UPDATE system_prompts SET name = ? WHERE id = ?", ["New", 7]],
    [{ prompt: "Text" }, "UPDATE system_prompts SET prompt = ? WHERE id = ?", ["Text", 7]],
    [{ name: "N", prompt: "T" }, "UPDATE system_prompts SET name = ?, prompt = ? WHERE id = ?", ["N", "T", 7]],
  ])("update %j sets only the given columns", async (changes, query, values) => {
    const { sql, prompts } = await openPage({ select: () => [row] });
    await expect(prompts.updateSystemPrompt(7, changes)).resolves.toEqual(row);
    expect(sql.statements()[0]).toEqual({ op: "execute", query, values });
  });

  it("update of a missing prompt fails after the statement", async () => {
    const { prompts } = await openPage({ execute: () => ok(0), select: () => [] });
    await expect(prompts.updateSystemPrompt(9, { name: "x" })).rejects.toThrow("System prompt not found after update");
  });

  it("lists newest first", async () => {
    const { sql, prompts } = await openPage({ select: () => [row] });
    await expect(prompts.getAllSystemPrompts()).resolves.toEqual([row]);
    expect(sql.statements()).toEqual([
      { op: "select", query: "SELECT * FROM system_prompts ORDER BY created_at DESC", values: [] },
    ]);
  });

  it("delete fails when no row went", async () => {
    let affected = 1;
    const { sql, prompts } = await openPage({ execute: () => ok(affected) });
    await expect(prompts.deleteSystemPrompt(7)).resolves.toBeUndefined();
    affected = 0;
    await expect(prompts.deleteSystemPrompt(7)).rejects.toThrow("System prompt not found");
    expect(sql.statements()[0]).toEqual({
      op: "execute",
      query: "DELETE FROM system_prompts WHERE id = ?",
      values: [7],
    });
  });

  it("passes the database's error text on as an Error", async () => {
    const { prompts } = await openPage({
      select: () => {
        throw "database is locked";
      },
    });
    await expect(prompts.getAllSystemPrompts()).rejects.toEqual(new Error("database is locked"));
  });
});

type Prompts = typeof import("./system-prompts");
