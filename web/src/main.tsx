// Every window loads the same page; its label decides what it shows (entry.ts).
// React and the interface load beside this script. The dashboard's window is
// created hidden at start: it loads them only when it is first shown, and runs
// meanwhile only what must go on while it is hidden (dashboard-start.ts).
import { windowLabel } from "@/lib/core";
import { startHidden, whenShown } from "./dashboard-start";
import { BAR_PATHS, chooseInterface, DASHBOARD_LABEL } from "./entry";
import "./index.css";

const label = windowLabel();
const ui = chooseInterface(label);
const showsBar = ui.kind === "app" && BAR_PATHS.includes(window.location.pathname);

if (label === DASHBOARD_LABEL && document.visibilityState === "hidden") {
  const hidden = startHidden(label);
  void whenShown()
    .then(() => {
      // The routes' chunk is fetched beside the mount's, not after it.
      import("./routes").catch(() => undefined);
      return import("./mount");
    })
    .then((m) => {
      hidden.stop();
      m.mount(ui, showsBar, hidden.downloads);
    });
} else {
  // The bar's chunk, or the routes' one, is fetched beside React's, not after it (mount waits for it).
  if (showsBar) import("./pages/app/App").catch(() => undefined);
  else if (ui.kind === "app") import("./routes").catch(() => undefined);
  void import("./mount").then((m) => m.mount(ui, showsBar));
}
