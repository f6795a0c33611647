// Markdown of untrusted model output: GFM tables, TeX, highlighted code and
// mermaid diagrams. Raw HTML is shown as text, links open in the system
// browser, images are never fetched.
import { memo, useMemo, type ComponentProps, type MouseEvent } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import rehypeKatex from "rehype-katex";
import rehypeHighlight from "rehype-highlight";
import remend from "remend";
import "katex/dist/katex.min.css";
import "./markdown.css";
import { openUrl } from "@/lib/core/opener";
import { splitBlocks } from "@/lib/markdown/blocks";
import { safeUrl } from "@/lib/markdown/links";
import { cn } from "@/lib/utils";
import type { Element, ElementContent } from "hast";
import { CodeBlock } from "./CodeBlock";
import { Mermaid } from "./Mermaid";
import { TableBlock } from "./TableBlock";
import { useThrottledText } from "./useThrottledText";

/** Code longer than this is shown without highlighting, so a huge block stays cheap. */
const HIGHLIGHT_LIMIT = 100_000;
/**
 * A single block longer than this is shown as plain text: parsing it again
 * for every streamed piece would lock up the page.
 */
export const PLAIN_BLOCK_LIMIT = 200_000;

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
  pre: ({ node, children }) => {
    const code = node?.children.find((c): c is Element => c.type === "element" && c.tagName === "code");
    const classes = code?.properties.className;
    const language = (Array.isArray(classes) ? classes : [])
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

const remarkPlugins: ComponentProps<typeof ReactMarkdown>["remarkPlugins"] = [remarkGfm, remarkMath];

function rehypePluginsFor(text: string): ComponentProps<typeof ReactMarkdown>["rehypePlugins"] {
  const plugins: NonNullable<ComponentProps<typeof ReactMarkdown>["rehypePlugins"]> = [
    [rehypeKatex, { errorColor: "var(--muted-foreground)", strict: "ignore" }],
  ];
  if (text.length <= HIGHLIGHT_LIMIT) plugins.push([rehypeHighlight, { detect: false, ignoreMissing: true, plainText: ["mermaid"] }]);
  return plugins;
}

const Block = memo(function Block({ text }: { text: string }) {
  if (text.length > PLAIN_BLOCK_LIMIT) return <div className="whitespace-pre-wrap">{text}</div>;
  return (
    <ReactMarkdown
      remarkPlugins={remarkPlugins}
      rehypePlugins={rehypePluginsFor(text)}
      components={components}
      urlTransform={safeUrl}
    >
      {text}
    </ReactMarkdown>
  );
});

export default function MarkdownRenderer({ children, className }: { children: string; className?: string }) {
  const text = useThrottledText(children);
  const blocks = useMemo(() => {
    const parts = splitBlocks(text);
    // Only the last block can be unfinished: complete its open constructs.
    if (parts.length > 0) parts[parts.length - 1] = remend(parts[parts.length - 1], { linkMode: "text-only" });
    return parts;
  }, [text]);
  return (
    <div data-slot="markdown" className={cn("markdown text-sm leading-relaxed break-words", className)}>
      {blocks.map((block, i) => (
        <Block key={i} text={block} />
      ))}
    </div>
  );
}
