// A page or hook as a window of the app holds it: inside the app's providers,
// on the fake core the test installed (installAppCore). The providers are
// imported when rendering, so a test that reset its modules (openFreshPage)
// gets the ones that use its fresh core.
import { StrictMode, type ReactElement, type ReactNode } from "react";
import { render, renderHook, type RenderHookResult } from "@testing-library/react";
import { MemoryRouter } from "react-router";

export interface AppFrame {
  /** Inside a MemoryRouter, for pages that link or navigate. */
  router?: boolean;
  /** Inside a DownloadProvider that follows the core's download events. */
  downloads?: boolean;
  /** Inside a ThemeProvider. */
  theme?: boolean;
  /** In StrictMode: effects run twice, as they may in the product. */
  strict?: boolean;
}

/** The providers of `frame` around their children, in the order the windows nest them (mount.tsx). */
async function appWrapper(frame: AppFrame): Promise<(props: { children: ReactNode }) => ReactElement> {
  const { AppProvider, DownloadProvider, ThemeProvider } = await import("@/contexts");
  return function AppFrame({ children }) {
    let tree = (
      <AppProvider>{frame.downloads ? <DownloadProvider>{children}</DownloadProvider> : children}</AppProvider>
    );
    if (frame.theme) tree = <ThemeProvider>{tree}</ThemeProvider>;
    if (frame.router) tree = <MemoryRouter>{tree}</MemoryRouter>;
    return frame.strict ? <StrictMode>{tree}</StrictMode> : tree;
  };
}

/** Renders `ui` inside the app's providers. */
export async function renderWithApp(ui: ReactElement, frame: AppFrame = {}) {
  return render(ui, { wrapper: await appWrapper(frame) });
}

/** Renders `hook` inside the app's providers. */
export async function renderHookWithApp<Result>(
  hook: () => Result,
  frame: AppFrame = {},
): Promise<RenderHookResult<Result, unknown>> {
  return renderHook(hook, { wrapper: await appWrapper(frame) });
}
