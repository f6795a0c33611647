// Inlined into index.html right after the root element (vite.config.ts): shows
// the overlay bar's kept first frame while the page's modules load.
import { showKeptFrame } from "@/lib/first-frame";

const root = document.getElementById("root");
if (root) showKeptFrame(window, root);
