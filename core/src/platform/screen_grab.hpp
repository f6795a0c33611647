#pragma once
// The screen as pictures: the monitors in the system's own order (a monitor's
// position in that list is its index) and the pixels of one monitor.
// Real: XRandR monitors and XShm/XGetImage (platform/linux/screen_grab.hpp);
// fake: virtual monitors of known pixels (platform/fake/fake_screen_grab.hpp).
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/monitors.hpp"

namespace ombrix::platform {

// One entry of the grab's monitor list, in physical pixels of the virtual
// screen (the primary monitor's top-left corner is 0, 0). The list comes in
// the system's order, the same as the window layout's.
using ScreenMonitor = Monitor;

// 8-bit RGBA pixels, rows from top to bottom, no padding between rows.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const RgbaImage&) const = default;
};

class ScreenGrab {
 public:
  virtual ~ScreenGrab() = default;
  // Every monitor, in the system's order. Safe to call from any thread.
  virtual Result<std::vector<ScreenMonitor>> monitors() = 0;
  // The pixels of `monitor` (width x height), alpha 255. Safe to call from any thread.
  virtual Result<RgbaImage> grab(const ScreenMonitor& monitor) = 0;
};

}  // namespace ombrix::platform
