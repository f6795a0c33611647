// The floor's React page: the bar, rendered by React into the page's root.
import { createElement } from "react";
import { createRoot } from "react-dom/client";

createRoot(document.getElementById("root")).render(createElement("div", { className: "bar" }, "Ombrix 0.2.0 — main"));
