/*
 * Builds, as one string, a self-contained web page that shows a long answer and times how quickly
 * an added paragraph is painted. A fixed head with styles comes first, then numbered paragraphs
 * and tables until their Markdown form would reach the set size, then a script. The script posts
 * its timings as JSON to a WebKit message handler called floor, so the host has to register that
 * handler before the script finishes. The choice between paragraph and table is made both in the
 * page loop and in the size calculation, and the two must agree.
 */
#include "answer_page.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::floor {
namespace {

// The size of the answer in Markdown, as e2e/bench/overlay-answer.mjs streams it.
constexpr std::size_t kAnswerMarkdownBytes = 20 * 1024;
// How often the last paragraph is appended in one start.
constexpr int kAppends = 5;

// Sizes and colours of the app's bar, warning strip and answer panel (light theme).
constexpr std::string_view kHead = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { background: transparent; margin: 0; font: 14px/1.625 sans-serif; color: #0a0a0a; }
.bar { position: absolute; top: 0; left: 0; width: 600px; height: 54px; box-sizing: border-box;
       border-radius: 12px; background: rgba(255, 255, 255, 0.9); border: 1px solid #e0e0e0; }
.strip { position: absolute; top: 55px; left: 10px; width: 580px; height: 24px; background: #f97316;
         color: #fff; font-size: 11px; font-weight: 700; text-align: center; line-height: 24px;
         border-radius: 0 0 8px 8px; }
.panel { position: absolute; top: 87px; left: 0; width: 600px; box-sizing: border-box;
         border: 1px solid #e0e0e0; border-radius: 6px; background: rgba(245, 245, 245, 0.95); }
.head { display: flex; justify-content: space-between; padding: 6px 12px; border-bottom: 1px solid #e0e0e0; }
.head h3 { margin: 0; font-size: 14px; font-weight: 600; }
.scroll { height: 463px; overflow-y: auto; }
.answer { padding: 12px; }
.answer p { margin: 0.4rem 0; }
code { background: #f5f5f5; border-radius: 4px; padding: 1px 5px; font: 0.85em "DejaVu Sans Mono", monospace; }
a { color: inherit; text-decoration: underline; text-underline-offset: 2px; }
.table { margin: 8px 0; border: 1px solid #e0e0e0; border-radius: 6px; overflow: hidden; }
.tools { display: flex; justify-content: flex-end; gap: 2px; padding: 2px 4px; border-bottom: 1px solid #e0e0e0;
         background: rgba(245, 245, 245, 0.6); }
.tools span { width: 24px; height: 24px; text-align: center; color: #737373; }
table { width: 100%; border-collapse: collapse; border-style: hidden; }
th, td { border: 1px solid #e0e0e0; padding: 0.3rem 0.6rem; text-align: left; }
th { font-weight: 600; }
.math { font-family: "DejaVu Serif", serif; font-style: italic; }
.math sub { font-size: 0.7em; font-style: normal; }
</style></head><body>
<div class="bar"></div><div class="strip">VISIBLE — Screen share will show this app</div>
<div class="panel"><div class="head"><h3>AI Response</h3><span>×</span></div>
<div class="scroll" id="scroll"><div class="answer" id="answer">
)";

// Appends, measures as the app's benchmark does (a mutation observer sees the
// change, then two animation frames), and waits between appends for the page to settle.
constexpr std::string_view kScript = R"(
(async () => {
  const scroll = document.getElementById("scroll");
  const answer = document.getElementById("answer");
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await document.fonts.ready;
  await frames();
  await sleep(1000);
  const paint = [];
  for (let i = 0; i < APPENDS; i++) {
    scroll.scrollTop = scroll.scrollHeight;
    await sleep(500);
    const last = document.createElement("p");
    last.textContent = "The end: END-20K";
    const painted = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        observer.disconnect();
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
      });
      observer.observe(answer, { childList: true });
    });
    const changed = performance.now();
    answer.append(last);
    requestAnimationFrame(() => scroll.scrollTo({ top: scroll.scrollHeight, behavior: "smooth" }));
    paint.push((await painted) - changed);
    await sleep(500);
    last.remove();
  }
  window.webkit.messageHandlers.floor.postMessage(JSON.stringify({ paint_ms: paint }));
})();
</script></body></html>)";

// The number appears three times here but only twice in the Markdown form, because the title
// repeats the link's address. That is why markdown_size adds two lots of digits and not three.
std::string paragraph(std::size_t i) {
  const auto n = std::to_string(i);
  return "<p>Paragraph " + n + " with <strong>bold</strong>, <code>code</code> and a <a href=\"https://example.com/" +
         n + "\" title=\"https://example.com/" + n + "\">link</a>.</p>\n";
}

// The number goes into the first heading and the subscript, so no two tables are alike. The
// formula is ready-made HTML, so the page needs no maths renderer.
std::string table(std::size_t i) {
  const auto n = std::to_string(i);
  return "<div class=\"table\"><div class=\"tools\"><span>↓</span><span>□</span></div><table>"
         "<thead><tr><th>a" +
         n +
         "</th><th>b</th><th>c</th></tr></thead>"
         "<tbody><tr><td>1</td><td>2</td><td><span class=\"math\">x<sub>" +
         n +
         "</sub></span></td></tr></tbody>"
         "</table></div>\n";
}

// Markdown sizes of the benchmark's paragraph and table, to stop at the same block.
std::size_t markdown_size(std::size_t i) {
  // The templates below leave the number out, so its digits are added for the two places where it
  // stands. Paragraph 0 counts 70 + 2 = 72 bytes and table 4 counts 46 + 2 = 48. A change to the
  // wording in paragraph or table needs the same change here.
  const auto digits = std::to_string(i).size();
  return i % 5 == 4
             ? std::string_view("| a | b | c |\n|---|---|---|\n| 1 | 2 | $x_$ |\n\n").size() + 2 * digits
             : std::string_view("Paragraph  with **bold**, `code` and a [link](https://example.com/).\n\n").size() +
                   2 * digits;
}

}  // namespace

std::string answer_page() {
  std::string page(kHead);
  // The comma expression measures block i before i moves on, so the size added belongs to the
  // block just written. The limit is tested before each block, so the last one may pass it: block
  // 290 starts at 20428 of 20480 bytes and ends the loop at 20504, after 291 blocks.
  for (std::size_t i = 0, size = 0; size < kAnswerMarkdownBytes; size += markdown_size(i), i++)
    page += i % 5 == 4 ? table(i) : paragraph(i);
  // Closes the answer, scroll and panel elements before the script opens, so the script finds them
  // complete. APPENDS has to be declared ahead of kScript, which uses it and also carries the
  // closing script, body and html tags.
  page += "</div></div></div>\n<script>const APPENDS = " + std::to_string(kAppends) + ";";
  page += kScript;
  return page;
}

}  // namespace ombrix::floor
