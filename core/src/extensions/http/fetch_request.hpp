#pragma once
// One request as the page describes it (`clientConfig`), read and checked
// before anything is sent.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "extensions/http/base64.hpp"
#include "framework/call.hpp"
#include "framework/permissions.hpp"

namespace ombrix::ext::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string method;  // an HTTP token, as the page wrote it ("GET", "POST", ...)
  std::string url;     // libcurl's normalized form: the text checked against the scope and sent
  HeaderList headers;  // in the page's order; names are tokens, values free of CR, LF and NUL
  std::optional<Bytes> body;
  std::optional<std::chrono::milliseconds> connect_timeout;
};

// Header names compare without regard to case.
bool same_header_name(std::string_view a, std::string_view b);
// First value of a header, or nullptr.
const std::string* find_header(const HeaderList& headers, std::string_view name);

// Reads the call's `clientConfig` and checks it: argument shape (the argument
// reader's texts), URL scope ("url not allowed on the configured scope: {}"),
// scheme, method and headers.
Result<FetchRequest> read_fetch_request(const fw::Call& call, const std::vector<fw::UrlScope>& scopes);

// The scope check for a URL in normalized form, with the refusal text.
Result<> check_scope(const std::vector<fw::UrlScope>& scopes, const std::string& url);

}  // namespace ombrix::ext::http
