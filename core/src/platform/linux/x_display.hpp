#pragma once
// Our own connections to the X server (beside GDK's): each one is closed by
// its handle.
#include <X11/Xlib.h>

#include <expected>
#include <string>

#include "base/handle.hpp"

namespace ombrix::platform {

using DisplayHandle = Handle<Display, XCloseDisplay>;

// A new connection to $DISPLAY. Error: "cannot open display \"{DISPLAY}\"".
std::expected<DisplayHandle, std::string> open_display();

}  // namespace ombrix::platform
