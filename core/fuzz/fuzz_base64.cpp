// Both Base64 readers: the strict one of the transcription command, whose
// accepted texts are exactly the encodings, and the general one, which leaves
// unused bits of a last group unchecked but must still read its own encoding
// of what it decoded back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/base64.hpp"
#include "whisper/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto strict = ombrix::whisper::decode_base64(text)) {
    if (ombrix::base64_encode(*strict) != text) std::abort();
  }
  if (auto general = ombrix::base64_decode(text)) {
    if (ombrix::base64_decode(ombrix::base64_encode(*general)) != general) std::abort();
  }
  return 0;
}
