// @vitest-environment node
// The page's shortcut actions and events against the core's table of built-in
// actions (core/src/shortcuts/actions.hpp): an action the page binds by
// default that the core does not know would reach the page only as a custom
// action, and an event renamed on one side would never arrive.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { DEFAULT_SHORTCUT_ACTIONS, SHORTCUT_EVENTS } from "./actions";

interface CoreAction {
  defaultKey: string;
  events: string[];
}

function coreActions(): Map<string, CoreAction> {
  const text = readFileSync(
    fileURLToPath(new URL("../../../../core/src/shortcuts/actions.hpp", import.meta.url)),
    "utf8",
  );
  const rows = new Map<string, CoreAction>();
  const row = /BuiltinAction\{\s*"([a-z_]+)",\s*"([^"]*)",\s*OnPress::\w+,\s*"([^"]*)",\s*"([^"]*)"\s*\}/g;
  for (const [, name, defaultKey, pressed, released] of text.matchAll(row)) {
    rows.set(name, { defaultKey, events: [pressed, released].filter(Boolean) });
  }
  return rows;
}

describe("shortcut actions shared with the core", () => {
  const core = coreActions();

  it("binds by default exactly the core's built-in actions, with the same Linux keys", () => {
    expect(core.size).toBeGreaterThan(5);
    expect(Object.fromEntries(DEFAULT_SHORTCUT_ACTIONS.map((a) => [a.id, a.defaultKey.linux]))).toEqual(
      Object.fromEntries([...core].map(([name, a]) => [name, a.defaultKey])),
    );
  });

  it("listens to each built-in action's events under the names the core raises", () => {
    const page = SHORTCUT_EVENTS.filter((row) => row.action !== null).map((row) => `${row.action} ${row.event}`);
    const raised = [...core].flatMap(([name, a]) => a.events.map((event) => `${name} ${event}`));
    expect(page.sort()).toEqual(raised.sort());
  });
});
