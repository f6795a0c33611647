#pragma once
// The desktop clipboard (CLIPBOARD selection). Real: GTK, which keeps serving
// the text to other programs until one of them takes the clipboard; fake:
// recorded.
#include <expected>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace ombrix::platform {

// Puts `text` on the clipboard. Main thread only.
using ClipboardWriter = std::function<Result<>(const std::string& text)>;

}  // namespace ombrix::platform
