import { describe, expect, it } from "vitest";
import { textParts } from "./text-parts";

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

describe("textParts", () => {
  it.each([
    ["empty", "", []],
    ["shorter than a part", "abc", ["abc"]],
    ["exactly a part", "abcd", ["abcd"]],
    ["a part and one unit", "abcde", ["abcd", "e"]],
    ["a pair across the boundary moves whole into the next part", "abc😀d", ["abc", "😀d"]],
    ["a pair ending a part stays", "ab😀cd", ["ab😀", "cd"]],
    ["pairs only", "😀😀😀", ["😀😀", "😀"]],
    ["a lone high half before the boundary", "abc\ud800d", ["abc", "\ud800d"]],
    ["a lone low half at the boundary", "abc\udc00d", ["abc\udc00", "d"]],
    ["three-byte characters", "€€€€€", ["€€€€", "€"]],
  ])("%s", (_name, text, parts) => {
    expect(textParts(text, 4)).toEqual(parts);
  });

  it("keeps every text whole, each part within the size and no pair split", () => {
    const units = ["a", "é", "€", "😀", "\ud800", "\udc00"];
    for (let seed = 1; seed < 300; seed++) {
      let text = "";
      let x = seed;
      for (let i = 0; i < seed % 40; i++) {
        x = (x * 1103515245 + 12345) % 2 ** 31;
        text += units[x % units.length];
      }
      for (const size of [2, 3, 5, 8]) {
        const parts = textParts(text, size);
        expect(parts.join("")).toBe(text);
        for (const [i, part] of parts.entries()) {
          expect(part.length).toBeGreaterThan(0);
          expect(part.length).toBeLessThanOrEqual(size);
          const next = parts[i + 1];
          if (next) expect(isHigh(part.charCodeAt(part.length - 1)) && isLow(next.charCodeAt(0))).toBe(false);
        }
      }
    }
  });
});
