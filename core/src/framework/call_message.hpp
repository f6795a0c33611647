#pragma once
// A page call as it crosses the web view: the JSON text of
// {"cmd": name, "args": {...}}. Pages send text, not a script value, because
// the web view's own conversion of script objects does not keep their member
// order; text read into `Json` does.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace ombrix::fw {

struct CallMessage {
  std::string cmd;
  Json args;  // as the page sent it; an absent "args" is an empty object
};

// Reads a call. A lone UTF-16 surrogate in a string (which JSON.stringify
// writes as a "\uD8xx" escape) becomes U+FFFD, as do bytes that are not
// UTF-8, so one odd character does not cost the whole call.
// Anything else that is not a call is "malformed call".
Result<CallMessage> read_call_message(std::string_view text);

// `json_text` with every "\uD800"–"\uDFFF" escape that is not half of a
// surrogate pair replaced by "\uFFFD". Text outside strings is copied as is.
std::string mend_lone_surrogates(std::string_view json_text);

}  // namespace ombrix::fw
