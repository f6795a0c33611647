#pragma once
// What the recogniser's text goes through before it is answered: UTF-8
// checking of each segment, clean-up of the joined text, and the excerpt that
// the log shows.
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace ombrix::whisper {

// The reason when `text` is not valid UTF-8 ("Invalid UTF-8 detected in a string
// from Whisper. Index: {}, Length: {}." or "... Index: {}." when it ends inside a character).
Result<> check_utf8(std::string_view text);

// Trims Unicode white space, removes the "[_BEG_]", "[_SOT_]" and "[_EOT_]"
// markers, trims again; answers the empty text for an empty result, one that
// begins with "[_TT_" or "[_BEG_]", or one of a single byte.
std::string clean_transcript(std::string_view joined);

// The longest beginning of at most `max_bytes` that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace ombrix::whisper
