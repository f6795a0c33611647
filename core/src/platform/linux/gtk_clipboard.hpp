#pragma once
// The clipboard through GTK on the default display.
#include "platform/clipboard.hpp"

namespace ombrix::platform {

// Main thread only; GTK must be initialised.
std::expected<void, std::string> write_gtk_clipboard(const std::string& text);

}  // namespace ombrix::platform
