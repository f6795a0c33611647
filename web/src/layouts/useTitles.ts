// Keeps the web view's own tooltips away: every "title" attribute is moved to
// "data-original-title" for as long as the calling component lives.
import { useEffect } from "react";

function stripTitles() {
  for (const el of document.querySelectorAll<HTMLElement>("[title]")) {
    const title = el.getAttribute("title");
    if (!title) continue;
    el.setAttribute("data-original-title", title);
    el.removeAttribute("title");
  }
}

function bringsTitle(record: MutationRecord): boolean {
  if (record.type === "attributes") return record.attributeName === "title";
  for (const node of record.addedNodes) {
    if (!(node instanceof Element)) continue;
    if (node.hasAttribute("title") || node.querySelector("[title]")) return true;
  }
  return false;
}

export function useTitles() {
  useEffect(() => {
    const first = window.setTimeout(() => {
      const root = document.documentElement;
      root.setAttribute("data-titles-disabled", "true");
      root.removeAttribute("data-titles-enabled");
      stripTitles();
    }, 100);
    const observer = new MutationObserver((records) => {
      if (records.some(bringsTitle)) window.setTimeout(stripTitles, 0);
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["title"] });
    return () => {
      window.clearTimeout(first);
      observer.disconnect();
    };
  }, []);
}
