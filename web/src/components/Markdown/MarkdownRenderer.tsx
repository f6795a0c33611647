// Markdown of untrusted model output: GFM tables, TeX, highlighted code and
// mermaid diagrams. Raw HTML is shown as text, links open in the system
// browser, images are never fetched.
//
// A growing answer is split into blocks incrementally; finished blocks are
// formatted once and kept. The newest blocks are formatted at once; blocks
// that arrived in a burst are shown as written and formatted in short slices
// when they come near the visible part of the page, so neither a long burst
// nor a huge answer blocks the page, and a render never formats again what an
// earlier one left as written.
import {
  createContext,
  memo,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import remend from "remend";
import "katex/dist/katex.min.css";
import "./markdown.css";
import { appendSplit, continueSplit, GROUP_SIZE, type BlockSplit } from "@/lib/markdown/blocks";
import { addedSince, type GrowthLog } from "@/lib/markdown/growth";
import { formatKind } from "@/lib/markdown/limits";
import { cn } from "@/lib/utils";
import { formatBlock, formatWaitsFor } from "./elements";
import { requestFormat, type FormatCache } from "./format-queue";
import { PlainText } from "./PlainText";
import { useThrottledText } from "./useThrottledText";

/**
 * One block of each kind an answer is made of, so each element's code path
 * and KaTeX (inline and display) have run once; the kinds most answers hold
 * come first. The code sample is formatted without waiting for the
 * highlighter: that loads with the first answer that holds code.
 */
const WARM_UP_SAMPLES = [
  "Some **bold**, *italic*, `code` and a [link](https://example.com).\n",
  "| a | b |\n|---|---|\n| 1 | $x^2$ |\n",
  "## A heading\n",
  "- one\n- two\n  1. three\n",
  "$$\n\\frac{a}{b} = \\sum_{i=1}^{n} x_i\n$$\n",
  "```python\ndef f(x):\n    return x + 1  # one\n```\n",
  "> a quote\n",
];
/** The samples of the kinds most answers hold, laid out before the others are formatted. */
const COMMON_SAMPLES = 2;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A box out of sight as wide as the answer panel, in the page. */
function hiddenHost(): HTMLDivElement {
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.style.cssText = "position:fixed;top:0;left:-10000px;width:600px;visibility:hidden;pointer-events:none";
  document.body.appendChild(host);
  return host;
}

/**
 * Formats a few small samples, one per task, and lays them out out of sight in
 * a box as wide as the answer panel's, so that the renderer's first real use
 * is as quick as later ones: its code has run, the styles of its elements have
 * been matched, and the fonts they use (bold, code, formulas) have been looked
 * up and loaded. The commonest kinds are laid out first, so that a question
 * sent at once still finds their styles matched and their fonts on their way.
 * Leaves nothing in the page and keeps nothing once done. Stops as soon as
 * `inUse` answers true: a text being rendered for real pays for the first use
 * anyway, and the warm-up would only hold its pieces back.
 */
export async function warmUp(inUse: () => boolean = () => false): Promise<void> {
  const nodes: ReactNode[] = [];
  const stage: { host?: HTMLDivElement; root?: Root } = {};
  const layOut = () => {
    const host = (stage.host ??= hiddenHost());
    const root = (stage.root ??= createRoot(host));
    flushSync(() =>
      root.render(
        <div className="flex flex-col gap-3 p-3">
          <div className="markdown text-sm leading-relaxed break-words">
            {nodes.map((node, i) => (
              <div key={i} className="markdown-group">
                {node}
              </div>
            ))}
          </div>
        </div>,
      ),
    );
    host.getBoundingClientRect();
  };
  try {
    for (const [i, sample] of WARM_UP_SAMPLES.entries()) {
      await nextTask();
      if (inUse()) return;
      nodes.push(formatBlock(sample));
      if (i === COMMON_SAMPLES - 1) {
        await nextTask();
        if (inUse()) return;
        layOut();
      }
    }
    await nextTask();
    if (inUse()) return;
    layOut();
    await document.fonts?.ready;
  } finally {
    stage.root?.unmount();
    stage.host?.remove();
  }
}

/** Time a render may spend formatting new blocks before it leaves the rest for later. */
const RENDER_BUDGET_MS = 6;
/**
 * While an answer streams, its unfinished block is formatted again only once
 * this many times its last formatting's cost has passed; until then the text
 * that came since is shown after the formatted part as it is written. A long
 * block is then not parsed again for every piece.
 */
const TAIL_REFORMAT_FACTOR = 4;

/** The unfinished block as last formatted while the answer streams. */
interface TailFormat {
  /** Its text as it came (before its open constructs were completed). */
  raw: string;
  node: ReactNode;
  cost: number;
  at: number;
}

/** Tells a group of blocks when it comes near the visible part of its scroll area. */
type Watch = (el: Element, onChange: (near: boolean) => void) => () => void;
const WatchContext = createContext<Watch | null>(null);
/** Without an intersection observer (tests) every group counts as near. */
const canWatch = typeof IntersectionObserver !== "undefined";

/** The closest ancestor that scrolls, or null for the page itself. */
function scrollParent(el: Element): Element | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === "auto" || overflowY === "scroll") return p;
  }
  return null;
}

/** One observer for the groups of a document (null until it is made). */
function useWatch(rootRef: RefObject<HTMLDivElement | null>): Watch | null {
  const [watch, setWatch] = useState<Watch | null>(null);
  useLayoutEffect(() => {
    if (!canWatch || !rootRef.current) return;
    const listeners = new Map<Element, (near: boolean) => void>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) listeners.get(e.target)?.(e.isIntersecting);
      },
      { root: scrollParent(rootRef.current), rootMargin: "50% 0px" },
    );
    setWatch(() => (el: Element, onChange: (near: boolean) => void) => {
      listeners.set(el, onChange);
      observer.observe(el);
      return () => {
        listeners.delete(el);
        observer.unobserve(el);
      };
    });
    return () => observer.disconnect();
  }, [rootRef]);
  return watch;
}

const Block = memo(function Block({ text, node }: { text: string; node: ReactNode | undefined }) {
  if (node !== undefined) return node;
  return <PlainText as="p" slot="markdown-pending" text={text} />;
});

interface GroupProps {
  blocks: readonly string[];
  cache: FormatCache;
  /** Draw the group apart from the others: off screen it is skipped by layout and paint. */
  contained: boolean;
}

const Group = memo(function Group({ blocks, cache, contained }: GroupProps) {
  const ref = useRef<HTMLDivElement>(null);
  const watch = useContext(WatchContext);
  const [near, setNear] = useState(!canWatch);
  const [formatted, bump] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    if (watch === null || !ref.current) return;
    return watch(ref.current, setNear);
  }, [watch]);

  useEffect(() => {
    if (!near) return;
    const pending = blocks.filter((t) => !cache.has(t));
    if (pending.length === 0) return;
    return requestFormat(pending, cache, bump);
  }, [near, blocks, cache, formatted]);

  const nodes = blocks.map((text) => cache.get(text));
  return (
    <div ref={ref} className={cn("markdown-group", contained && "markdown-group-apart")}>
      {nodes.every((node) => node === undefined) ? (
        // A group not formatted yet is one element: a long answer's DOM stays small.
        <Block text={blocks.join("\n")} node={undefined} />
      ) : (
        blocks.map((text, i) => <Block key={i} text={text} node={nodes[i]} />)
      )}
    </div>
  );
});

export default function MarkdownRenderer({
  children,
  className,
  streaming,
  growth,
}: {
  children: string;
  className?: string;
  streaming?: boolean;
  growth?: GrowthLog | null;
}) {
  const text = useThrottledText(children, streaming === false);
  const rootRef = useRef<HTMLDivElement>(null);
  const watch = useWatch(rootRef);
  const [cache] = useState<FormatCache>(() => new Map());
  const splitRef = useRef<BlockSplit | null>(null);
  const shown = useRef<{ groups: readonly (readonly string[])[]; tail: string }>({ groups: [], tail: "" });

  const tailFormat = useRef<TailFormat | null>(null);
  /** Cached tails shown partly as written: formatted in full once the answer has ended. */
  const [partial] = useState(() => new Set<string>());

  // A text that grew by pieces the log noted is split from what was appended:
  // the whole text is not read again.
  const split = useMemo(() => {
    const before = splitRef.current;
    const added = before && growth ? addedSince(growth, before.text, text) : null;
    return (splitRef.current =
      before && added !== null ? appendSplit(before, added, text) : continueSplit(before, text));
  }, [text, growth]);
  // Only the last block can be unfinished: complete its open constructs
  // (unless it will be shown as written anyway).
  const tail = useMemo(
    () =>
      !split.tail || formatKind(split.tail) !== "markdown" ? split.tail : remend(split.tail, { linkMode: "text-only" }),
    [split.tail],
  );

  // The unfinished block goes where it will stand once finished, so its
  // elements (a diagram, say) stay in place when it is.
  const groups = useMemo(() => {
    const all: (readonly string[])[] = split.groups.slice();
    if (tail) {
      const last = all[all.length - 1];
      if (last && last.length < GROUP_SIZE) all[all.length - 1] = [...last, tail];
      else all.push([tail]);
    }
    return all;
  }, [split.groups, tail]);

  // A tail shown partly as written is formatted in full once it is no longer
  // the growing end of a streaming answer (it may now be a finished block).
  for (const key of partial) {
    if (key === tail && streaming === true) continue;
    cache.delete(key);
    partial.delete(key);
  }
  // An unfinished block that waits for a module of the renderer is shown as
  // written; its group has it formatted once the module is there.
  if (tail && !cache.has(tail) && !formatWaitsFor(tail)) {
    const last = tailFormat.current;
    const now = performance.now();
    const costly = last !== null && now - last.at < last.cost * TAIL_REFORMAT_FACTOR;
    if (streaming === true && costly && split.tail.startsWith(last.raw) && formatKind(split.tail) === "markdown") {
      cache.set(
        tail,
        <>
          {last.node}
          <PlainText text={split.tail.slice(last.raw.length)} />
        </>,
      );
      partial.add(tail);
    } else {
      const node = formatBlock(tail);
      const end = performance.now();
      tailFormat.current = { raw: split.tail, node, cost: end - now, at: end };
      cache.set(tail, node);
    }
  }

  // Format the blocks that are new in this render, last first, within the
  // budget; the last one always. Blocks shown before as written stay with the
  // format queue: formatting them here would hold back the newest piece's
  // paint and change nothing it shows.
  const before = shown.current;
  const started = performance.now();
  scan: for (let g = groups.length - 1, first = true; g >= 0 && groups[g] !== before.groups[g]; g--) {
    const blocks = groups[g];
    const old = before.groups[g];
    for (let i = blocks.length - 1; i >= 0; i--, first = false) {
      if (old !== undefined && i < old.length && old[i] === blocks[i]) break scan;
      if (cache.has(blocks[i]) || formatWaitsFor(blocks[i])) continue;
      if (!first && performance.now() - started > RENDER_BUDGET_MS) break scan;
      cache.set(blocks[i], formatBlock(blocks[i]));
    }
  }

  useEffect(() => {
    // The previous unfinished block is not needed again unless it is now the newest finished one.
    const { tail: old } = shown.current;
    if (old && old !== tail && split.groups.at(-1)?.at(-1) !== old) cache.delete(old);
    shown.current = { groups, tail };
  }, [groups, tail, split, cache]);

  return (
    <div ref={rootRef} data-slot="markdown" className={cn("markdown text-sm leading-relaxed break-words", className)}>
      <WatchContext.Provider value={watch}>
        {groups.map((blocks, i) => (
          <Group key={i} blocks={blocks} cache={cache} contained={groups.length > 1} />
        ))}
      </WatchContext.Provider>
    </div>
  );
}
