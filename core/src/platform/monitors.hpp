#pragma once
// The monitors of the desktop. Real: XRandR 1.5 on a connection of its own
// (GDK misses monitors on X11); fake: a fixed list.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/geometry.hpp"
#include "base/result.hpp"

namespace ombrix::platform {

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  bool primary = false;
};

// Every real monitor in the system's order, each given `scale_factor`.
// Main thread.
using MonitorLister = std::function<Result<std::vector<Monitor>>(double scale_factor)>;

}  // namespace ombrix::platform
