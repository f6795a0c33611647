#pragma once
// The clipboard extension: "plugin:clipboard|write_text" {text} -> null puts
// the text on the desktop clipboard (CLIPBOARD selection). We stay its owner,
// serving the text to other programs, until another program takes it.
#include "framework/app.hpp"
#include "platform/clipboard.hpp"

namespace ombrix::ext::clipboard {

void register_clipboard(fw::App& app, platform::ClipboardWriter write);

}  // namespace ombrix::ext::clipboard
