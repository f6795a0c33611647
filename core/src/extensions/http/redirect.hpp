#pragma once
// Which redirects the bridge follows by itself: only to the same origin
// (scheme, host and port), so that headers the page set for one server
// (API keys of any name) never reach another. Every other redirect answer goes
// back to the page as it is.
#include <optional>
#include <vector>

#include "extensions/http/fetch_request.hpp"
#include "extensions/http/response_head.hpp"
#include "framework/permissions.hpp"

namespace ombrix::ext::http {

// The request to send next when `head` answers `current` with a redirect that
// is followed; nothing when the answer is final.
std::optional<FetchRequest> follow_redirect(const FetchRequest& current, const ResponseHead& head,
                                            const std::vector<fw::UrlScope>& scopes);

}  // namespace ombrix::ext::http
