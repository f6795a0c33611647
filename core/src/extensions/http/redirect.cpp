/*
 * Builds the next request when a redirect answer may be followed, and gives nothing otherwise. The
 * Location is resolved against the current URL, then has to keep the origin, use http or https and
 * pass the scope check, in that order; the first test that fails makes the answer final.
 */
#include "extensions/http/redirect.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "extensions/http/url.hpp"

namespace ombrix::ext::http {
namespace {

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect that turns the request into a GET drops the body and the fields describing it.
void drop_body(FetchRequest& req) {
  // These fields describe a body, so they would be false once it is gone; same_header_name also
  // catches spellings like Content-Type.
  constexpr std::array<std::string_view, 5> body_fields = {"content-type", "content-length", "content-encoding",
                                                           "content-language", "content-location"};
  req.method = "GET";
  req.body.reset();
  std::erase_if(req.headers, [&](const auto& h) {
    return std::ranges::any_of(body_fields, [&](std::string_view f) { return same_header_name(h.first, f); });
  });
}

}  // namespace

std::optional<FetchRequest> follow_redirect(const FetchRequest& current, const ResponseHead& head,
                                            const std::vector<fw::UrlScope>& scopes) {
  if (!is_redirect(head.status)) return std::nullopt;
  const std::string* location = find_header(head.headers, "location");
  if (!location || location->empty()) return std::nullopt;
  auto target = resolve_url(current.url, *location);
  if (!target) return std::nullopt;
  auto from = origin_of(current.url);
  auto to = origin_of(*target);
  if (!from || !to || *from != *to) return std::nullopt;
  if (to->scheme != "http" && to->scheme != "https") return std::nullopt;
  if (!check_scope(scopes, *target)) return std::nullopt;

  // The copy keeps headers and body: a POST answered with 307 is sent again whole, while with 302
  // it becomes a GET without body.
  FetchRequest next = current;
  next.url = std::move(*target);
  // As browsers do: 303 turns anything but HEAD into GET; 301 and 302 turn POST into GET.
  if ((head.status == 303 && next.method != "HEAD") ||
      ((head.status == 301 || head.status == 302) && next.method == "POST"))
    drop_body(next);
  return next;
}

}  // namespace ombrix::ext::http
