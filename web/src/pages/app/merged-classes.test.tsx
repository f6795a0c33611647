// Writes the class lists the overlay bar merges at its start, with what
// tailwind-merge makes of them, to lib/merged-classes.ts (see there), and fails
// while that table differs. After changing the bar's classes (or updating
// tailwind-merge): npx vitest run -u src/pages/app/merged-classes.test.tsx
import { expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { twMerge } from "tailwind-merge";
import { installFakeCore } from "@/lib/core/fake";
import { AppProvider } from "@/contexts";
import { App } from "./App";

const joined = vi.hoisted(() => new Set<string>());
vi.mock("clsx", async (original) => {
  const m = await original<typeof import("clsx")>();
  return {
    ...m,
    clsx: (...args: Parameters<typeof m.clsx>) => {
      const classes = m.clsx(...args);
      joined.add(classes);
      return classes;
    },
  };
});

it("the bar's start merges its class lists from the table made beforehand", async () => {
  localStorage.clear();
  const fake = installFakeCore("main");
  for (const cmd of ["set_app_icon_visibility", "set_always_on_top", "set_content_protected", "set_window_height", "update_shortcuts"])
    fake.handle(cmd, () => null);
  try {
    render(
      <AppProvider>
        <App />
      </AppProvider>,
    );
    await act(() => new Promise((r) => setTimeout(r, 50)));
  } finally {
    cleanup();
    fake.uninstall();
  }
  const rows = [...joined].sort().map((c) => `  [${JSON.stringify(c)}, ${JSON.stringify(twMerge(c))}],`);
  const table = [
    "// The class lists the overlay bar merges while it starts, merged beforehand: cn",
    "// (lib/utils.ts) finds them here, so the idle bar never calls tailwind-merge,",
    "// whose first call builds its table of every Tailwind utility (about 2 MiB the",
    "// page then keeps). Written by pages/app/merged-classes.test.tsx; do not edit.",
    "export const MERGED_CLASSES: ReadonlyMap<string, string> = new Map([",
    ...rows,
    "]);",
    "",
  ].join("\n");
  await expect(table).toMatchFileSnapshot("../../lib/merged-classes.ts");
});
