#pragma once
// What a window is made from, and the geometry records the hosts speak.
#include <optional>
#include <string>

#include "base/geometry.hpp"
#include "platform/monitors.hpp"

namespace ombrix::fw {

struct WindowDef {
  std::string label;
  std::string url = "index.html";  // path inside our scheme
  std::string title;
  double width = 800;  // logical pixels
  double height = 600;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;  // false: the window manager's close requests are refused
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool focus = true;  // takes the keyboard focus when shown
  bool visible = true;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool center = false;
  bool close_hides = false;  // closing hides the window instead of destroying it
};

// Geometry and monitors come from the layers below.
using ombrix::PhysicalPosition;
using ombrix::PhysicalSize;
using platform::Monitor;

}  // namespace ombrix::fw
