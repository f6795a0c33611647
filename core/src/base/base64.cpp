/*
 * Converts between bytes and padded Base64, three bytes to four characters at a time.
 * base64_encode() leaves the work to base64_append(), and the decoder looks characters up in a
 * reverse table of the same alphabet, built at compile time. Empty input gives empty output both
 * ways, not a failure.
 */
#include "base/base64.hpp"

#include <array>

namespace ombrix {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decode_table() {
  std::array<int, 256> t{};
  // -1 marks a byte outside the alphabet. '=' is one, so the decoder tests for padding before the
  // lookup.
  t.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr auto kDecode = decode_table();

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  base64_append(bytes, out);
  return out;
}

void base64_append(std::span<const unsigned char> bytes, std::string& out) {
  const std::size_t start = out.size();
  // Rounds up to whole groups: 4 bytes take (4 + 2) / 3 * 4 = 8 characters. Filling with '='
  // spares the tail below from writing padding.
  out.resize(start + (bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data() + start;
  const unsigned char* in = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, o += 4) {
    const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (const std::size_t rest = bytes.size() - whole; rest > 0) {
    unsigned v = unsigned{in[whole]} << 16;
    if (rest == 2) v |= unsigned{in[whole + 1]} << 8;
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) o[2] = kAlphabet[(v >> 6) & 63];
  }
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  auto bad = [] { return std::nullopt; };
  if (text.size() % 4 != 0) return bad();
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      int d = kDecode[static_cast<unsigned char>(c)];
      // The pad test refuses a character after padding, as in "TQ=A".
      if (d < 0 || pad > 0) return bad();
      v = (v << 6) | static_cast<unsigned>(d);
    }
    // Leftover bits of a padded group are dropped unchecked: "TQ==" and "TR==" both give the byte
    // 0x4D.
    out.push_back(static_cast<unsigned char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<unsigned char>(v >> 8));
    if (pad < 1) out.push_back(static_cast<unsigned char>(v));
  }
  return out;
}

}  // namespace ombrix
