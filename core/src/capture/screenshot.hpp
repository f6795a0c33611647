#pragma once
// The monitor under a window, grabbed whole and handed over as Base64 PNG.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "capture/png.hpp"
#include "platform/screen_grab.hpp"

namespace ombrix::capture {

// The calling window's area in physical pixels of the virtual screen; right
// and bottom lie one past the last pixel.
struct WindowRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t center_x = 0, center_y = 0;
  bool operator==(const WindowRect&) const = default;
};

// From a corner and a size; sizes past the 32-bit signed range count as that
// range's end, and edges stop at it instead of wrapping.
WindowRect window_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// The monitor that shares the largest area with the window (the earliest of
// equals); when none shares any, the one whose centre is nearest to the
// window's centre. No value only for an empty list.
std::optional<std::size_t> target_monitor(std::span<const platform::ScreenMonitor> monitors, const WindowRect& window);

// Lists the monitors, grabs the target one, answers its PNG in Base64.
// Blocking: runs on the runtime's blocking pool; `helper` lends the encoder
// more of its threads.
Result<std::string> capture_monitor_to_base64(platform::ScreenGrab& grab, const WindowRect& window,
                                              const Helper& helper = {});

}  // namespace ombrix::capture
