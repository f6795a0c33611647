// Markdown of untrusted model output to an HTML syntax tree: CommonMark with
// GFM tables, TeX and highlighted code. Raw HTML in the text becomes plain
// text and every address passes `safeUrl`, so the tree can be turned into
// elements as it is.
//
// The processors are built once: building one registers every highlighting
// grammar again, which costs more than parsing a paragraph.
import { unified } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkRehype from "remark-rehype";
import rehypeKatex from "rehype-katex";
import rehypeHighlight from "rehype-highlight";
import { visit } from "unist-util-visit";
import { urlAttributes } from "html-url-attributes";
import type { Root } from "hast";
import { safeUrl } from "./links";

/** Code longer than this is shown without highlighting, so a huge block stays cheap. */
export const HIGHLIGHT_LIMIT = 100_000;

const highlight = rehypeHighlight({ detect: false, plainText: ["mermaid"] });

function processor(withHighlight: boolean) {
  const base = unified()
    .use(remarkParse)
    .use(remarkGfm)
    .use(remarkMath)
    // Raw HTML is kept as "raw" nodes here and made plain text below.
    .use(remarkRehype, { allowDangerousHtml: true })
    .use(rehypeKatex, { errorColor: "var(--muted-foreground)", strict: "ignore" });
  return (withHighlight ? base.use(() => highlight) : base).freeze();
}

let processors: { highlighted: ReturnType<typeof processor>; plain: ReturnType<typeof processor> } | null = null;

/** The syntax tree of `markdown`, safe to render. */
export function markdownToHast(markdown: string): Root {
  processors ??= { highlighted: processor(true), plain: processor(false) };
  const p = markdown.length <= HIGHLIGHT_LIMIT ? processors.highlighted : processors.plain;
  const tree = p.runSync(p.parse(markdown)) as Root;
  visit(tree, (node, index, parent) => {
    if (node.type === "raw") {
      if (parent && typeof index === "number") parent.children[index] = { type: "text", value: node.value };
      return;
    }
    if (node.type !== "element") return;
    for (const [name, tags] of Object.entries(urlAttributes)) {
      if (Object.hasOwn(node.properties, name) && (tags === null || tags.includes(node.tagName))) {
        node.properties[name] = safeUrl(String(node.properties[name] ?? ""));
      }
    }
  });
  return tree;
}
