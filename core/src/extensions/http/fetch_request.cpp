/*
 * Turns the page's clientConfig argument into a FetchRequest, or into the text of the first error.
 * The JSON is first read into a plain record, which settles only shapes and types; then URL,
 * scope, scheme, method, headers and body are checked in that order. Scope and scheme are judged
 * on the normalized URL, the same string that goes into the request, so what was checked is what
 * is sent.
 */
#include "extensions/http/fetch_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "base/result.hpp"
#include "extensions/http/url.hpp"
#include "framework/args.hpp"

namespace ombrix::ext::http {
namespace {

// The page's description, as read from JSON, before any check.
struct ClientConfig {
  std::string method;
  std::string url;
  HeaderList headers;
  std::optional<std::string> data;  // Base64
  std::optional<std::uint64_t> connect_timeout_ms;
};

// Passes the argument through unread, so that read_client_config can examine it and give the
// reason for a failure.
std::expected<Json, args::Reason> as_json(const Json& j) { return j; }

std::expected<HeaderList, args::Reason> read_headers(const Json& v) {
  if (!v.is_array()) return std::unexpected(args::invalid_type(v, "a sequence"));
  HeaderList out;
  for (const auto& pair : v) {
    // The size is tested before the elements are indexed. A list of pairs, unlike an object, keeps
    // the order of headers and allows a name twice.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return std::unexpected(args::invalid_value(pair, "a pair of strings (header name and value)"));
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

std::expected<ClientConfig, args::Reason> read_client_config(const Json& v) {
  static const std::vector<args::Field<ClientConfig>> fields{
      args::field("method", &ClientConfig::method, args::as_string),
      args::field("url", &ClientConfig::url, args::as_string),
      args::field("headers", &ClientConfig::headers, args::ValueReader<HeaderList>(read_headers)),
      args::optional_field("data", &ClientConfig::data, args::as_string),
      args::optional_field("connectTimeout", &ClientConfig::connect_timeout_ms, args::as_u64),
  };
  return args::read_record<ClientConfig>(v, "ClientConfig", fields);
}

// RFC 9110 token characters: method names and header field names.
bool is_token(std::string_view s) {
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::ranges::all_of(s, [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           extra.find(c) != std::string_view::npos;
  });
}

// The length 3 is spelled out because the set contains a zero byte, at which a plain literal would
// end. A line break would start another header line, and a zero byte would cut the line short when
// it is passed on as a C string.
bool safe_header_value(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == s.npos; }

Result<> check_headers(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (!is_token(name)) return std::unexpected("invalid header name " + Json(name).dump());
    if (!safe_header_value(value)) return std::unexpected(fmt::format("invalid value for header `{}`", name));
  }
  return {};
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
  // Taken as unsigned char because tolower is undefined for negative values, which plain char can
  // give for bytes above 127.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Gives the first match, or null when there is none; a header with an empty value still gives a
// pointer. It points into the list and lasts only while that is unchanged.
const std::string* find_header(const HeaderList& headers, std::string_view name) {
  auto it = std::ranges::find_if(headers, [&](const auto& h) { return same_header_name(h.first, name); });
  return it == headers.end() ? nullptr : &it->second;
}

Result<> check_scope(const std::vector<fw::UrlScope>& scopes, const std::string& url) {
  if (!fw::url_in_scopes(scopes, url)) return std::unexpected("url not allowed on the configured scope: " + url);
  return {};
}

Result<FetchRequest> read_fetch_request(const fw::Call& call, const std::vector<fw::UrlScope>& scopes) {
  constexpr std::string_view key = "clientConfig";
  auto raw = args::required<Json>(call, key, as_json);
  if (!raw) return std::unexpected(raw.error());
  auto config = read_client_config(*raw);
  if (!config) return std::unexpected(args::failure(call.name, key, config.error()));

  auto url = normalize_url(config->url);
  if (!url) return std::unexpected(url.error());
  if (auto in_scope = check_scope(scopes, *url); !in_scope) return std::unexpected(in_scope.error());
  auto origin = origin_of(*url);
  if (!origin || (origin->scheme != "http" && origin->scheme != "https"))
    return std::unexpected("only http and https URLs can be fetched: " + *url);

  if (!is_token(config->method)) return std::unexpected("invalid method " + Json(config->method).dump());
  if (auto h = check_headers(config->headers); !h) return std::unexpected(h.error());

  FetchRequest req{std::move(config->method), std::move(*url), std::move(config->headers), std::nullopt, std::nullopt};
  // Without data the body stays unset, which the engine tells apart from an empty one: a DELETE
  // sends no body in the first case and one of length 0 in the second.
  if (config->data) {
    auto body = base64_decode(*config->data);
    if (!body) return std::unexpected(body.error());
    req.body = std::move(*body);
  }
  // Capped at LONG_MAX, since the engine passes the value to libcurl as a long; uncapped,
  // 18446744073709551615 would turn into -1.
  if (config->connect_timeout_ms)
    req.connect_timeout = std::chrono::milliseconds(
        static_cast<std::chrono::milliseconds::rep>(std::min<std::uint64_t>(*config->connect_timeout_ms, LONG_MAX)));
  return req;
}

}  // namespace ombrix::ext::http
