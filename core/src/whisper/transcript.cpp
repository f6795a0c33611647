/*
 * Checks and cleans the text that comes from the recogniser. Each segment goes through check_utf8
 * before joining, and the trimming relies on it, because decode_at takes a character's length from
 * its first byte alone. Clean-up trims, cuts out markers, trims again and then decides whether
 * anything worth answering is left.
 */
#include "whisper/transcript.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "base/result.hpp"

namespace ombrix::whisper {
namespace {

bool continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

struct Decoded {
  char32_t cp;
  std::size_t len;
};

// The character that starts at `i` of valid UTF-8.
Decoded decode_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  const std::size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
  // The mask keeps the first byte's payload bits: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. For e3
  // 80 80 that is 3, and two shifts by 6 make it 0x3000, the ideographic space.
  char32_t cp = b & (0x7f >> len);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return {cp, len};
}

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    auto d = decode_at(s, 0);
    if (!white_space(d.cp)) break;
    s.remove_prefix(d.len);
  }
  while (!s.empty()) {
    // Steps back over continuation bytes to the first byte of the last character, so a multi-byte
    // space is removed whole.
    std::size_t start = s.size() - 1;
    while (start > 0 && continuation(static_cast<unsigned char>(s[start]))) --start;
    if (!white_space(decode_at(s, start).cp)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

// `marker` must not be empty, or the search would never advance. One pass only: "[_BE[_BEG_]G_]"
// leaves "[_BEG_]" behind, which clean_transcript catches with its starts_with test.
std::string remove_all(std::string s, std::string_view marker) {
  std::string out;
  out.reserve(s.size());
  std::size_t from = 0;
  for (std::size_t at; (at = s.find(marker, from)) != std::string::npos; from = at + marker.size())
    out.append(s, from, at - from);
  out.append(s, from);
  return out;
}

}  // namespace

Result<> check_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto fail = [&](std::size_t start, std::optional<std::size_t> len) -> Result<> {
    if (len)
      return std::unexpected(
          fmt::format("Invalid UTF-8 detected in a string from Whisper. Index: {}, Length: {}.", start, *len));
    return std::unexpected(fmt::format("Invalid UTF-8 detected in a string from Whisper. Index: {}.", start));
  };
  while (i < n) {
    const std::size_t start = i;
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // c0 and c1 could only begin overlong forms, and bytes above f4 lie beyond U+10FFFF, so they
    // get width 0 like a stray continuation byte.
    const std::size_t width = (b >= 0xc2 && b <= 0xdf)   ? 2
                              : (b >= 0xe0 && b <= 0xef) ? 3
                              : (b >= 0xf0 && b <= 0xf4) ? 4
                                                         : 0;
    if (width == 0) return fail(start, 1);
    if (i + 1 >= n) return fail(start, std::nullopt);
    const unsigned char second = s[i + 1];
    bool second_ok = continuation(second);
    // The narrower ranges refuse overlong forms after e0 and f0, surrogates after ed, and values
    // above U+10FFFF after f4.
    if (width == 3)
      second_ok = (b == 0xe0 && second >= 0xa0 && second <= 0xbf) || (b >= 0xe1 && b <= 0xec && continuation(second)) ||
                  (b == 0xed && second >= 0x80 && second <= 0x9f) || (b >= 0xee && continuation(second));
    if (width == 4)
      second_ok = (b == 0xf0 && second >= 0x90 && second <= 0xbf) || (b >= 0xf1 && b <= 0xf3 && continuation(second)) ||
                  (b == 0xf4 && second >= 0x80 && second <= 0x8f);
    if (!second_ok) return fail(start, 1);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= n) return fail(start, std::nullopt);
      // The length covers the good bytes before the bad one: e2 82 41 reports index 0, length 2.
      if (!continuation(s[i + k])) return fail(start, k);
    }
    i += width;
  }
  return {};
}

std::string clean_transcript(std::string_view joined) {
  std::string text(trim(joined));
  for (std::string_view marker : {"[_BEG_]", "[_SOT_]", "[_EOT_]"}) text = remove_all(std::move(text), marker);
  // Removing a marker can bare a blank: "[_BEG_] hello" becomes " hello".
  text = std::string(trim(text));
  if (text.empty() || text.starts_with("[_TT_") || text.starts_with("[_BEG_]") || text.size() == 1) return {};
  return text;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out. If it continues a character, the cut moves back: "éé" is
  // 4 bytes, and a limit of 3 gives 2.
  std::size_t end = max_bytes;
  while (end > 0 && continuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

}  // namespace ombrix::whisper
