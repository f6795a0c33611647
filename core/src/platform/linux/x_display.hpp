#pragma once
// Our own connections to the X server (beside GDK's): each one is closed by
// its handle.
#include <X11/Xlib.h>

#include <expected>
#include <string>

#include "base/handle.hpp"
#include "base/result.hpp"

namespace ombrix::platform {

using DisplayHandle = Handle<Display, XCloseDisplay>;

// A new connection to $DISPLAY. Error: "cannot open display \"{DISPLAY}\"".
Result<DisplayHandle> open_display();

}  // namespace ombrix::platform
