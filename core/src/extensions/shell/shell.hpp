#pragma once
// The shell extension's open: "plugin:shell|open" {path} hands a mailto, tel,
// http or https address to the desktop, like the link opener; anything else
// is refused with "Not allowed to open url {path}". `open_uri` is the same
// for the core's own use.
#include <expected>
#include <string>

#include "base/result.hpp"
#include "extensions/opener/launch.hpp"
#include "framework/app.hpp"

namespace ombrix::ext::shell {

void register_shell(fw::App& app, opener::Launcher launcher);

// Opens `uri` in the user's handler (any thread).
Result<> open_uri(const std::string& uri, const opener::Launcher& launcher);

}  // namespace ombrix::ext::shell
