#include "extensions/http/response_head.hpp"

#include <charconv>

namespace ombrix::ext::http {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Header bytes are not necessarily UTF-8: each byte stands for the character
// of that code (as pages see header values), so the text is always valid UTF-8.
std::string bytes_as_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool HeadReader::feed(std::string_view line) {
  if (complete_) return true;
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 200 OK" or "HTTP/2 200"
    auto rest = line.substr(line.find(' ') == line.npos ? line.size() : line.find(' ') + 1);
    long status = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    head_.status = ec == std::errc() ? status : 0;
    head_.status_text = bytes_as_text(trim(std::string_view(end, rest.data() + rest.size())));
    head_.headers.clear();
    return false;
  }
  if (trim(line).empty()) {
    // The end of a head; an informational one (100 Continue, 103) is followed by another.
    complete_ = head_.status >= 200;
    return complete_;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
    // An obsolete folded continuation of the previous field.
    head_.headers.back().second += ' ' + bytes_as_text(trim(line));
    return false;
  }
  auto colon = line.find(':');
  if (colon == line.npos) return false;
  head_.headers.emplace_back(bytes_as_text(trim(line.substr(0, colon))), bytes_as_text(trim(line.substr(colon + 1))));
  return false;
}

}  // namespace ombrix::ext::http
