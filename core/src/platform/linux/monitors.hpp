#pragma once
// Monitors as XRandR 1.5 reports them (GDK misses monitors on X11).
#include <X11/Xlib.h>

#include <expected>
#include <string>
#include <vector>

#include "framework/window_def.hpp"

namespace ombrix::platform {

// Every real monitor, primary first when one is marked; the whole-screen
// pseudo monitor that Xvfb lists is skipped when real ones exist.
std::expected<std::vector<fw::Monitor>, std::string> list_monitors(Display* dpy, double scale_factor);

}  // namespace ombrix::platform
