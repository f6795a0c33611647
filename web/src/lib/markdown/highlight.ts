// The highlighting step of the Markdown syntax tree, in a chunk of its own
// (see highlighter.ts). Building it registers every grammar, so it is built once.
import { unified } from "unified";
import rehypeHighlight from "rehype-highlight";
import type { Root } from "hast";

/** Highlights the code blocks of a syntax tree in place. */
export function highlighter(): (tree: Root) => void {
  const processor = unified()
    .use(rehypeHighlight, { detect: false, plainText: ["mermaid"] })
    .freeze();
  return (tree) => {
    processor.runSync(tree);
  };
}
