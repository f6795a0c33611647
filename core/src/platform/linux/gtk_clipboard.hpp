#pragma once
// The clipboard through GTK on the default display.
#include "base/result.hpp"
#include "platform/clipboard.hpp"

namespace ombrix::platform {

// Main thread only; GTK must be initialised.
Result<> write_gtk_clipboard(const std::string& text);

}  // namespace ombrix::platform
