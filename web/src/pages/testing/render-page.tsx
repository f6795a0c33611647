// Test fixture: one dashboard page mounted in the app's contexts over the fake core and the memory store.
import { render } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { AppProvider } from "@/contexts";
import type { FakeCore } from "@/lib/core/fake";
import { installAppCore } from "@/test-support/app-core";
import { AppRoutes, loadBar, loadDashboardPages } from "@/routes";
import { installMemoryStore, type MemoryStore } from "./memory-store";

// The bar and the pages are in chunks of their own; loaded here, they render at once as they do once fetched.
await Promise.all([loadBar(), loadDashboardPages()]);

export interface Page {
  fake: FakeCore;
  store: MemoryStore;
}

/** A fake core of the window "dashboard" with the commands every page's start sends, and the memory store. */
export function openDashboardCore(): Page {
  const fake = installAppCore("dashboard", ["plugin:autostart|disable"]);
  fake.handle("plugin:credentials|get", () => null);
  fake.handle("get_app_version", () => "0.2.0");
  fake.handle("plugin:http|fetch", () => {
    throw "offline";
  });
  return { fake, store: installMemoryStore(fake) };
}

export function showPage(path: string) {
  return render(
    <AppProvider>
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
      </MemoryRouter>
    </AppProvider>,
  );
}
