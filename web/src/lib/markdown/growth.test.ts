import { describe, expect, it } from "vitest";
import { appendSplit, continueSplit, splitBlocks, type BlockSplit } from "./blocks";
import { addedSince, createGrowthLog, grow, MAX_STEPS } from "./growth";

const blocks = (split: BlockSplit) => [...split.groups.flat(), ...(split.tail ? [split.tail] : [])];

// Texts whose block ends hide in fences, display math, lists and blank-line runs.
const TEXTS = [
  "Some **bold** words.\n\n| a | b |\n|---|---|\n| 1 | $x$ |\n\n```js\nlet a = 1;\n\n\nlet b = 2;\n```\n\nThe end.\n",
  "$$\nx\n\ny\n$$\n\n- one\n- two\n\n\n\n  - three\n\n> quote\n\n~~~\n```\n\n~~~\n\nlast",
  "\n\n  \n# Title\n\nPara $$a$$ b\n\n$$x$$\n\n````\n```\n\n````\n\n\ttabbed\n\n",
];

describe("appendSplit", () => {
  it.each(TEXTS.map((t, i) => [i, t]))(
    "splits text %i grown by pieces of every size as it splits the whole text",
    (_, text) => {
      for (const size of [1, 2, 3, 5, 8, 13, 40]) {
        let split = continueSplit(null, "");
        for (let end = size; end < text.length + size; end += size) {
          const next = text.slice(0, Math.min(end, text.length));
          split = appendSplit(split, next.slice(split.text.length), next);
          expect(blocks(split)).toEqual(splitBlocks(next));
        }
      }
    },
  );

  it("reads only the unfinished rest and what was appended, never the text before them", () => {
    const text = TEXTS[0];
    const cut = text.indexOf("The end.");
    const split = continueSplit(null, text.slice(0, cut));
    // The text handed over differs from the real one before the cut: a split
    // that read it would show it.
    const scrambled = "#".repeat(cut) + text.slice(cut);
    expect(blocks(appendSplit(split, text.slice(cut), scrambled))).toEqual(splitBlocks(text));
  });
});

describe("a growth log", () => {
  it("answers what was appended between two of the texts it handed out, and nothing for others", () => {
    const log = createGrowthLog();
    const texts = [""];
    for (const piece of ["The ", "answer ", "grows", "."]) texts.push(grow(log, texts.at(-1)!, piece));
    expect(texts.at(-1)).toBe("The answer grows.");
    expect(addedSince(log, texts[1], texts[4])).toBe("answer grows.");
    expect(addedSince(log, texts[2], texts[2])).toBe("");
    expect(addedSince(log, texts[3], texts[1])).toBeNull();
    expect(addedSince(log, "Other", texts[4])).toBeNull();
    expect(addedSince(log, texts[0], "The answer grows!")).toBeNull();
  });

  it("forgets the oldest steps: a text from before them is not answered", () => {
    const log = createGrowthLog();
    const first = grow(log, "", "a");
    let text = first;
    for (let i = 0; i < MAX_STEPS; i++) text = grow(log, text, "b");
    expect(addedSince(log, first, text)).toBeNull();
    const recent = text;
    text = grow(log, text, "c");
    expect(addedSince(log, recent, text)).toBe("c");
  });
});
