#pragma once
// Handing a link to the desktop: only mailto, tel, http and https addresses,
// started with `xdg-open` directly (argv, never a shell).
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/permissions.hpp"
#include "platform/launcher.hpp"

namespace ombrix::ext::opener {

using platform::Launcher;

// The addresses a link may open, as URL scope patterns.
const fw::UrlScope& link_scope();

// Whether `url` is an address we hand to the desktop at all.
bool is_openable(std::string_view url);

// "Not allowed to open url {url}{suffix}": the suffix names the program asked
// for (" with {program}"), empty when none was.
std::string not_allowed(std::string_view url, std::string_view with = {});

// Opens `url` in the user's handler: refuses what is not openable, then runs
// `xdg-open <url>` through `launcher`.
Result<> launch_url(const Launcher& launcher, std::string_view url);

}  // namespace ombrix::ext::opener
