#pragma once
// The clipboard extension: "plugin:clipboard|write_text" {text} -> null puts
// the text on the desktop clipboard (CLIPBOARD selection). We stay its owner,
// serving the text to other programs, until another program takes it.
#include <expected>
#include <string>

#include "framework/app.hpp"

namespace ombrix::ext::clipboard {

void register_clipboard(fw::App& app);

// Same, for the core's own use. Main thread only (GTK).
std::expected<void, std::string> write_clipboard_text(const std::string& text);

}  // namespace ombrix::ext::clipboard
