#pragma once
// What a window is made from, and the geometry records the hosts speak.
#include <cstdint>
#include <optional>
#include <string>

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

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  bool primary = false;
};

}  // namespace ombrix::fw
