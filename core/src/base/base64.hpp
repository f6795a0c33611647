#pragma once
// Standard Base64 (RFC 4648 alphabet, padded with "=", no line breaks).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

std::string base64_encode(std::span<const unsigned char> bytes);
// Strict: only the standard alphabet, padded to a multiple of four characters.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace ombrix
