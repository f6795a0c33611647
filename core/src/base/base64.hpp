#pragma once
// Standard Base64 (RFC 4648 alphabet, padded with "=", no line breaks).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

std::string base64_encode(std::span<const unsigned char> bytes);
// Appends the encoding of `bytes` to `out`. Pieces whose sizes are multiples
// of three, appended one after another, make the encoding of the whole.
void base64_append(std::span<const unsigned char> bytes, std::string& out);
// Strict: only the standard alphabet, padded to a multiple of four characters.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace ombrix
