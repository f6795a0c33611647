// One block of Markdown as React elements: links open in the system browser,
// images are never fetched, code blocks, tables and diagrams get their controls.
import type { ComponentProps, MouseEvent, ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { toJsxRuntime, type Components, type ExtraProps } from "hast-util-to-jsx-runtime";
import type { Element, ElementContent } from "hast";
import { openUrl } from "@/lib/core/opener";
import { safeUrl } from "@/lib/markdown/links";
import { highlighterLoaded, loadHighlighter, mayHoldCode } from "@/lib/markdown/highlighter";
import { fencedCode, formatKind } from "@/lib/markdown/limits";
import { markdownToHast } from "@/lib/markdown/syntax-tree";
import { CodeBlock } from "./CodeBlock";
import { Mermaid } from "./Mermaid";
import { PlainText } from "./PlainText";
import { TableBlock } from "./TableBlock";

function openLink(e: MouseEvent<HTMLAnchorElement>, href: string) {
  e.preventDefault();
  if (!href) return;
  openUrl(href).catch((err) => console.error("Failed to open URL:", err));
}

/** The text of a syntax-tree element (the source of a code block). */
function toText(node: Element | ElementContent): string {
  if (node.type === "text") return node.value;
  if (node.type === "element") return node.children.map(toText).join("");
  return "";
}

const components: Components = {
  a: ({ href, children, node: _node, ...props }) => {
    const url = safeUrl(href ?? "");
    return (
      <a
        {...props}
        href={url || undefined}
        title={url || undefined}
        className="cursor-pointer underline decoration-muted-foreground/60 underline-offset-2 hover:decoration-foreground"
        onClick={(e) => openLink(e, url)}
      >
        {children}
      </a>
    );
  },
  // Images in answers are never loaded: their address could track the reader.
  img: ({ alt }) => <span className="text-muted-foreground">[{alt || "image"}]</span>,
  pre: ({ node, children }: ComponentProps<"pre"> & ExtraProps) => {
    const code = node?.children.find((c): c is Element => c.type === "element" && c.tagName === "code");
    const classes = code?.properties.className;
    const language =
      (Array.isArray(classes) ? classes : [])
        .map(String)
        .find((c) => c.startsWith("language-"))
        ?.slice("language-".length) ?? "";
    const source = code ? toText(code).replace(/\n$/, "") : "";
    if (language === "mermaid") return <Mermaid code={source} />;
    return (
      <CodeBlock language={language} code={source}>
        {children}
      </CodeBlock>
    );
  },
  table: ({ children, node: _node, ...props }) => <TableBlock {...props}>{children}</TableBlock>,
};

function plainBlock(text: string): ReactNode {
  return <PlainText text={text} slot="markdown-plain" />;
}

/** A long fenced code block with its controls, not highlighted (a long diagram is shown as its code). */
function longCodeBlock(text: string): ReactNode {
  const { language, code } = fencedCode(text) ?? { language: "", code: text };
  return (
    <CodeBlock language={language} code={code}>
      <PlainText text={code} />
    </CodeBlock>
  );
}

/**
 * Null when `text` can be formatted now; otherwise what it waits for: the
 * highlighter of its code, which this starts loading. Until then the block is
 * left as written.
 */
export function formatWaitsFor(text: string): Promise<void> | null {
  if (highlighterLoaded() || !mayHoldCode(text) || formatKind(text) !== "markdown") return null;
  return loadHighlighter();
}

/**
 * The formatted elements of one block of Markdown, or its text when it is
 * beyond the formatting limits. Code in it is highlighted only when it did
 * not wait for the highlighter (see `formatWaitsFor`).
 */
export function formatBlock(text: string): ReactNode {
  const kind = formatKind(text);
  if (kind === "plain") return plainBlock(text);
  if (kind === "code") return longCodeBlock(text);
  try {
    return toJsxRuntime(markdownToHast(text), {
      Fragment,
      jsx,
      jsxs,
      components,
      ignoreInvalidStyle: true,
      passKeys: true,
      passNode: true,
    });
  } catch (err) {
    console.debug("Markdown block not formatted:", err);
    return plainBlock(text);
  }
}
