import { describe, expect, it } from "vitest";
import { beyondTexLimits, fencedCode, formatKind } from "./limits";

const rows = (n: number) =>
  "| a | b |\n|---|---|\n" + Array.from({ length: n }, (_, i) => `| ${i} | **${i}** |\n`).join("");
const list = (depth: number) => Array.from({ length: depth }, (_, i) => "  ".repeat(i) + "- item").join("\n");
const frac = (depth: number) => Array.from({ length: depth }).reduce<string>((f) => `\\frac{${f}}{2}`, "x");
const array = (r: number, c: number) =>
  "\\begin{array}{" +
  "c".repeat(c) +
  "}" +
  Array.from({ length: r }, () => Array(c).fill("a").join("&")).join("\\\\") +
  "\\end{array}";

describe("formatKind", () => {
  it.each([
    [
      "a paragraph with links and emphasis",
      "Some **bold**, `code` and [a link](https://example.com). ".repeat(20),
      "markdown",
    ],
    ["a table of 100 rows", rows(100), "markdown"],
    ["a list nested 10 deep", list(10), "markdown"],
    ["a quote nested 10 deep", ">".repeat(10) + " q", "markdown"],
    ["a fenced code block of 200 lines", "```js\n" + "let a = [1];\n".repeat(200) + "```\n", "markdown"],
    ["a fenced code block of 100 kB", "```js\n" + "let a = [1, 2];\n".repeat(6400) + "```\n", "code"],
    ["a fenced code block of 100 kB still streaming", "~~~\n" + "x = 1\n".repeat(20_000), "code"],
    [
      "a fenced code block of 100 kB with text after it",
      "```\n" + "x\n".repeat(50_000) + "```\nMore **text**",
      "plain",
    ],
    ["a table of 5,000 rows", rows(5000), "plain"],
    ["50,000 opening brackets", "[".repeat(50_000), "plain"],
    ["1,000 emphasis marks in 3 kB", "*a ".repeat(1000), "plain"],
    ["a line of 1 MB", "word ".repeat(200_000), "plain"],
    ["a quote nested 5,000 deep", ">".repeat(5000) + " q", "plain"],
    ["a list nested 100 deep", list(100), "plain"],
  ])("%s", (_, block, kind) => {
    expect(formatKind(block)).toBe(kind);
  });
});

describe("fencedCode", () => {
  it.each([
    ["```py title\nprint(1)\n```\n", { language: "py", code: "print(1)" }],
    ["````\na\n```\nb\n````", { language: "", code: "a\n```\nb" }],
    ["~~~rust\nfn f() {}\n", { language: "rust", code: "fn f() {}" }],
    ["```\nx\n```\ntext after", null],
    ["plain text", null],
  ])("%j", (block, code) => {
    expect(fencedCode(block)).toEqual(code);
  });
});

describe("beyondTexLimits", () => {
  it.each([
    ["a fraction nested 4 deep", frac(4), false],
    ["a 3×3 matrix", "\\left(" + array(3, 3) + "\\right)", false],
    ["escaped braces", "\\{".repeat(50) + "x", false],
    ["a fraction nested 20 deep", frac(20), true],
    ["an array of 200×100 cells", array(200, 100), true],
    ["groups nested 20 deep", "{".repeat(20) + "x" + "}".repeat(20), true],
    ["\\left pairs nested 20 deep", "\\left(".repeat(20) + "x" + "\\right)".repeat(20), true],
    ["a formula of 5,000 characters", "x+".repeat(2500), true],
  ])("%s", (_, tex, beyond) => {
    expect(beyondTexLimits(tex)).toBe(beyond);
  });
});
