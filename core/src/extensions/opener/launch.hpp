#pragma once
// Handing a link to the desktop: only mailto, tel, http and https addresses,
// started with `xdg-open` directly (argv, never a shell).
#include <array>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/permissions.hpp"

namespace ombrix::ext::opener {

// Starts a program (argv[0] looked up on PATH) and returns once it runs.
using Launcher = std::function<std::expected<void, std::string>(const std::vector<std::string>& argv)>;

// posix_spawnp; the child is reaped in the background.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

// The addresses a link may open, as URL scope patterns.
const fw::UrlScope& link_scope();

// Whether `url` is an address we hand to the desktop at all.
bool is_openable(std::string_view url);

// "Not allowed to open url {url}{suffix}": the suffix names the program asked
// for (" with {program}"), empty when none was.
std::string not_allowed(std::string_view url, std::string_view with = {});

// Opens `url` in the user's handler: refuses what is not openable, then runs
// `xdg-open <url>` through `launcher`.
std::expected<void, std::string> launch_url(const Launcher& launcher, std::string_view url);

}  // namespace ombrix::ext::opener
