// @vitest-environment node
// The command names the page calls (all written in src/lib/core, the lint
// refuses them elsewhere) against the names the core answers to, read from
// the core's command tables and extension registrations: a rename on either
// side fails here instead of in a running program.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const here = fileURLToPath(new URL(".", import.meta.url));
const coreSources = fileURLToPath(new URL("../../../../core/src", import.meta.url));

function filesUnder(dir: string, keep: (name: string) => boolean): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile() && keep(e.name))
    .map((e) => join(e.parentPath, e.name));
}

function matches(texts: string[], pattern: RegExp): Set<string> {
  const names = new Set<string>();
  for (const text of texts) for (const m of text.matchAll(pattern)) names.add(m[1]);
  return names;
}

/** Every command name passed as a literal to invoke in the page's door to the core. */
function pageCommands(): Set<string> {
  const files = filesUnder(here, (n) => /\.ts$/.test(n) && !/\.test\.ts$/.test(n) && n !== "fake.ts");
  return matches(
    files.map((f) => readFileSync(f, "utf8")),
    /\binvoke(?:<[^(]*?>)?\(\s*"([^"]+)"/g,
  );
}

/** Every command of the core's tables ({"name", RunsOn::…}) and every extension operation it registers. */
function coreCommands(): Set<string> {
  const texts = filesUnder(coreSources, (n) => n.endsWith(".cpp")).map((f) => readFileSync(f, "utf8"));
  const commands = matches(texts, /\{\s*"([a-z0-9_]+)",\s*RunsOn::/g);
  for (const op of matches(texts, /add_extension_op\(\s*"(plugin:[a-z_]+\|[a-z_]+)"/g)) commands.add(op);
  return commands;
}

describe("command names", () => {
  const page = pageCommands();
  const core = coreCommands();

  it("finds the names on both sides", () => {
    // Guards the readers above: a pattern that stopped matching would make the comparison empty.
    expect(page.size).toBeGreaterThan(30);
    expect(core.size).toBeGreaterThan(50);
    for (const known of ["whisper_transcribe", "update_shortcuts", "plugin:sql|select", "plugin:event|listen"]) {
      expect(page).toContain(known);
      expect(core).toContain(known);
    }
  });

  it("calls only commands the core answers to", () => {
    expect([...page].filter((name) => !core.has(name)).sort()).toEqual([]);
  });
});
