#pragma once
// Monitors as XRandR 1.5 reports them (GDK misses monitors on X11).
#include <X11/Xlib.h>

#include "platform/monitors.hpp"

namespace ombrix::platform {

// Every real monitor, primary first when one is marked; the whole-screen
// pseudo monitor that Xvfb lists is skipped when real ones exist.
std::expected<std::vector<Monitor>, std::string> list_monitors(Display* dpy, double scale_factor);

// list_monitors on a connection to the default display ($DISPLAY), opened at
// the first call and kept.
MonitorLister xrandr_monitors();

}  // namespace ombrix::platform
