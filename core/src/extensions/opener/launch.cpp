/*
 * Holds the one gate and the one start for links handed to the desktop: launch_url asks
 * is_openable, which matches the address against link_scope, and only then calls the launcher.
 */
#include "extensions/opener/launch.hpp"

#include "base/result.hpp"

namespace ombrix::ext::opener {

const fw::UrlScope& link_scope() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const fw::UrlScope scope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  return scope;
}

bool is_openable(std::string_view url) {
  // A NUL would cut the argument short: the program would get less than was checked.
  return url.find('\0') == std::string_view::npos && fw::url_in_scopes({link_scope()}, url);
}

std::string not_allowed(std::string_view url, std::string_view with) {
  std::string text = "Not allowed to open url " + std::string(url);
  if (!with.empty()) text += " with " + std::string(with);
  return text;
}

Result<> launch_url(const Launcher& launcher, std::string_view url) {
  if (!is_openable(url)) return std::unexpected(not_allowed(url));
  auto started = launcher({"xdg-open", std::string(url)});
  if (!started) return std::unexpected("Failed to open " + std::string(url) + ": " + started.error());
  return {};
}

}  // namespace ombrix::ext::opener
