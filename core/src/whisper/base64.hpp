#pragma once
// Strict standard Base64 (RFC 4648 alphabet, canonical "=" padding, no other
// characters, zero leftover bits), with the reasons the transcription command
// passes on: "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {i}.", "Invalid padding".
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ombrix::whisper {

Result<std::vector<unsigned char>> decode_base64(std::string_view text);

}  // namespace ombrix::whisper
