// Loaded by index.html right after the root element (vite.config.ts): shows
// the overlay bar's kept first frame while the page's modules load, then starts
// the page's entry module.
import { ENTRY_ATTRIBUTE, showKeptFrame, startEntry } from "@/lib/first-frame";

const entry = document.currentScript?.getAttribute(ENTRY_ATTRIBUTE);
const root = document.getElementById("root");
const shown = root ? showKeptFrame(window, root) : false;
if (entry) startEntry(window, entry, shown);
