#pragma once
// The desktop clipboard (CLIPBOARD selection). Real: GTK, which keeps serving
// the text to other programs until one of them takes the clipboard; fake:
// recorded.
#include <expected>
#include <functional>
#include <string>

namespace ombrix::platform {

// Puts `text` on the clipboard. Main thread only.
using ClipboardWriter = std::function<std::expected<void, std::string>(const std::string& text)>;

}  // namespace ombrix::platform
