#pragma once
// Bodies cross the page bridge as standard Base64.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.hpp"
#include "base/result.hpp"

namespace ombrix::ext::http {

using Bytes = std::vector<unsigned char>;

using ombrix::base64_encode;

inline Result<Bytes> base64_decode(std::string_view text) {
  if (auto bytes = ombrix::base64_decode(text)) return std::move(*bytes);
  return std::unexpected(std::string("body data is not valid Base64"));
}

}  // namespace ombrix::ext::http
