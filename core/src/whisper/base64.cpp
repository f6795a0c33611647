/*
 * Decodes text in two stages: the quads before the last become three bytes each through a lookup
 * table, then the last quad, which may be short or padded, is checked symbol by symbol. A failure
 * returns its reason and no bytes. The order of the checks decides which reason is reported when
 * several apply.
 */
#include "whisper/base64.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "base/result.hpp"

namespace ombrix::whisper {
namespace {

constexpr unsigned char kPad = '=';
constexpr std::uint8_t kInvalid = 0xff;

// '=' stays invalid in this table, so padding inside an earlier quad is refused as an invalid
// symbol.
constexpr std::array<std::uint8_t, 256> decode_table() {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<std::uint8_t, 256> t{};
  t.fill(kInvalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto kTable = decode_table();

std::string invalid_symbol(std::size_t offset, unsigned char byte) {
  return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

}  // namespace

Result<std::vector<unsigned char>> decode_base64(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;

  // A single trailing stray character (a line break, say) is named before anything else.
  if (rem == 1 && in[len - 1] != kPad && kTable[in[len - 1]] == kInvalid)
    return std::unexpected(invalid_symbol(len - 1, in[len - 1]));

  // Every whole quad but the last is plain symbols; the last (possibly short) one may carry padding.
  const std::size_t body = rem == 0 ? (len >= 4 ? len - 4 : 0) : len - rem;
  std::vector<unsigned char> out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t d = kTable[in[i + k]];
      if (d == kInvalid) return std::unexpected(invalid_symbol(i + k, in[i + k]));
      v = (v << 6) | d;
    }
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
  }

  std::array<std::uint8_t, 4> morsels{};
  std::size_t count = 0, padding = 0, first_pad = 0;
  unsigned char last_symbol = 0;
  for (std::size_t k = 0; body + k < len; ++k) {
    const unsigned char b = in[body + k];
    if (b == kPad) {
      // Padding may only follow at least two symbols of the quad.
      if (k < 2) return std::unexpected(invalid_symbol(body + k, b));
      if (padding == 0) first_pad = k;
      ++padding;
      continue;
    }
    // A symbol after padding is blamed on the first '=': "QQ=Q" reports offset 2.
    if (padding > 0) return std::unexpected(invalid_symbol(body + first_pad, kPad));
    last_symbol = b;
    const std::uint8_t d = kTable[b];
    if (d == kInvalid) return std::unexpected(invalid_symbol(body + k, b));
    morsels[count++] = d;
  }
  // Five valid symbols leave one in the last quad, six bits and so less than a byte: "Invalid
  // input length: 5". Empty input passes and decodes to nothing.
  if (len > 0 && count < 2) return std::unexpected(fmt::format("Invalid input length: {}", body + count));
  // Missing padding fails as well: "QQ" has two symbols and no '='.
  if ((padding + count) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  // Two symbols give one byte, three give two, four give three. "QQ==" puts 0x41 in the top byte
  // of v and leaves the 24 bits below at zero; "QR==" sets bit 20 and is refused, since otherwise
  // two texts would decode to the same byte.
  const std::size_t bytes = count * 6 / 8;
  const std::uint32_t v = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                          (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  const std::uint32_t leftover_mask = ~std::uint32_t{0} >> (bytes * 8);
  if ((v & leftover_mask) != 0)
    return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, body + count - 1));
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (24 - 8 * i)));
  return out;
}

}  // namespace ombrix::whisper
