/*
 * Wraps libcurl's URL parser so that normalizing, resolving and comparing URLs share one reading
 * of the text. Each public function makes its own handle, fills it through set_url and reads parts
 * back through get_part, so no state outlives a call.
 */
#include "extensions/http/url.hpp"

#include <algorithm>
#include <cctype>

#include "base/result.hpp"
#include "libcurl/handles.hpp"

namespace ombrix::ext::http {
namespace {

// Any scheme parses (so that ftp: or file: reach the scope check); spaces and
// other bytes that need it are percent-encoded.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;

// The NUL test comes first because c_str() hands libcurl a C string: without it, the text after a
// NUL would be dropped silently.
Result<> set_url(CURLU* u, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("invalid url: contains NUL"));
  std::string s(text);
  if (CURLUcode rc = curl_url_set(u, CURLUPART_URL, s.c_str(), kParseFlags); rc != CURLUE_OK)
    return std::unexpected("invalid url: " + std::string(curl_url_strerror(rc)));
  return {};
}

std::optional<std::string> get_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  // libcurl allocates the text, so `owned` has to free it after the copy.
  libcurl::CurlString owned(out);
  return std::string(owned.get());
}

Result<std::string> full_text(CURLU* u) {
  auto s = get_part(u, CURLUPART_URL);
  if (!s) return std::unexpected(std::string("invalid url"));
  return *s;
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, so the byte is taken as unsigned char.
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Result<std::string> normalize_url(std::string_view text) {
  libcurl::UrlHandle u(curl_url());
  if (!u) return std::unexpected(std::string("out of memory"));
  if (auto r = set_url(u.get(), text); !r) return std::unexpected(r.error());
  return full_text(u.get());
}

Result<std::string> resolve_url(std::string_view base, std::string_view reference) {
  libcurl::UrlHandle u(curl_url());
  if (!u) return std::unexpected(std::string("out of memory"));
  // The base has to go in first: with the path "/a/b" in the handle, the reference "c" gives
  // "/a/c".
  if (auto r = set_url(u.get(), base); !r) return std::unexpected(r.error());
  // With a URL already in the handle, a relative one is resolved against it.
  if (auto r = set_url(u.get(), reference); !r) return std::unexpected(r.error());
  return full_text(u.get());
}

std::optional<Origin> origin_of(std::string_view url) {
  libcurl::UrlHandle u(curl_url());
  if (!u || !set_url(u.get(), url)) return std::nullopt;
  auto scheme = get_part(u.get(), CURLUPART_SCHEME);
  auto host = get_part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  // With the default port filled in, an https URL without a port and one with :443 compare equal;
  // a scheme without a known default leaves the port empty.
  auto port = get_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return Origin{lower(*scheme), lower(*host), port.value_or("")};
}

}  // namespace ombrix::ext::http
