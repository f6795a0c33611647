#pragma once
// URLs as libcurl reads them: the text we check against scopes is the text we send.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace ombrix::ext::http {

// Parses `text` and gives libcurl's normalized form of it, or the parser's reason.
Result<std::string> normalize_url(std::string_view text);

// Resolves `reference` (absolute or relative, as in a Location header) against `base`.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // the scheme's default port when the URL names none
  bool operator==(const Origin&) const = default;
};

// Nothing for URLs without a host.
std::optional<Origin> origin_of(std::string_view url);

}  // namespace ombrix::ext::http
