#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding): how bodies cross the page bridge.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::ext::http {

using Bytes = std::vector<unsigned char>;

std::string base64_encode(std::span<const unsigned char> bytes);
// Strict: only the standard alphabet, padded to a multiple of four characters.
std::expected<Bytes, std::string> base64_decode(std::string_view text);

}  // namespace ombrix::ext::http
