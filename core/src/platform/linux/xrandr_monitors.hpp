#pragma once
// Monitors as XRandR 1.5 reports them (GDK misses monitors on X11), in the
// server's order. The window layout and the screen grab both read this list,
// so a monitor has the same index in both.
#include <X11/Xlib.h>

#include "base/result.hpp"
#include "platform/monitors.hpp"

namespace ombrix::platform {

// Every active monitor in XRandR's order, each given `scale_factor`. A
// virtual X server's whole-screen monitor ("screen") is left out when the
// monitors set inside it cover it; without XRandR 1.5 the whole screen is the
// one monitor.
Result<std::vector<Monitor>> list_monitors(Display* dpy, double scale_factor);

// list_monitors on a connection to the default display ($DISPLAY), opened at
// the first call and kept.
MonitorLister xrandr_monitors();

}  // namespace ombrix::platform
