// Markdown of untrusted model output to an HTML syntax tree: CommonMark with
// GFM tables, TeX and highlighted code. Raw HTML in the text becomes plain
// text and every address passes `safeUrl`, so the tree can be turned into
// elements as it is.
//
// The processor is built once; code is highlighted once the highlighter has
// loaded (highlighter.ts).
import { unified } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkRehype from "remark-rehype";
import rehypeKatex from "rehype-katex";
import { SKIP, visit } from "unist-util-visit";
import { urlAttributes } from "html-url-attributes";
import type { Element, Root } from "hast";
import { highlightCode } from "./highlighter";
import { beyondTexLimits, KATEX_MAX_EXPAND, KATEX_MAX_SIZE } from "./limits";
import { safeUrl } from "./links";

const MATH_CLASSES = ["language-math", "math-inline", "math-display"];

/** The text of an element. */
function textOf(node: Element): string {
  return node.children.map((c) => (c.type === "text" ? c.value : c.type === "element" ? textOf(c) : "")).join("");
}

/** The math element of a displayed formula (`pre > code.math-display`), or null. */
function displayedMath(node: Element): Element | null {
  if (node.tagName !== "pre") return null;
  const code = node.children.find((c): c is Element => c.type === "element");
  const classes = code?.properties.className;
  return code && Array.isArray(classes) && classes.some((c) => MATH_CLASSES.includes(String(c))) ? code : null;
}

/**
 * Formulas beyond the TeX limits are not typeset: a displayed one is shown as
 * its source in a paragraph that wraps (a code block would scroll sideways
 * for the long single line such a formula mostly is, and the page's first
 * sideways scroller costs a frame of hundreds of ms); an inline one loses its
 * math classes and is shown as inline code.
 */
function limitMath() {
  return (tree: Root) => {
    visit(tree, "element", (node, index, parent) => {
      const display = displayedMath(node);
      if (display && parent && typeof index === "number") {
        const source = textOf(display);
        if (!beyondTexLimits(source)) return SKIP;
        parent.children[index] = {
          type: "element",
          tagName: "p",
          properties: { className: ["markdown-tex-source"] },
          children: [{ type: "text", value: source }],
        };
        return SKIP;
      }
      const classes = node.properties.className;
      if (!Array.isArray(classes) || !classes.some((c) => MATH_CLASSES.includes(String(c)))) return;
      if (beyondTexLimits(textOf(node)))
        node.properties.className = classes.filter((c) => !MATH_CLASSES.includes(String(c)));
    });
  };
}

function processor() {
  return (
    unified()
      .use(remarkParse)
      .use(remarkGfm)
      .use(remarkMath)
      // Raw HTML is kept as "raw" nodes here and made plain text below.
      .use(remarkRehype, { allowDangerousHtml: true })
      .use(limitMath)
      .use(rehypeKatex, {
        errorColor: "var(--muted-foreground)",
        strict: "ignore",
        maxExpand: KATEX_MAX_EXPAND,
        maxSize: KATEX_MAX_SIZE,
      })
      .freeze()
  );
}

let shared: ReturnType<typeof processor> | null = null;

/**
 * The syntax tree of `markdown`, safe to render. Its code is highlighted only
 * when the highlighter has loaded (see highlighter.ts).
 */
export function markdownToHast(markdown: string): Root {
  const p = (shared ??= processor());
  const tree = p.runSync(p.parse(markdown)) as Root;
  highlightCode(tree, markdown);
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
