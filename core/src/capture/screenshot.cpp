/*
 * Picks the monitor that a window belongs to and turns its grab into Base64 PNG text. The caller
 * builds the window's rectangle first; `target_monitor` then compares it with each listed monitor,
 * and the chosen index selects what is grabbed and encoded. Edge and centre sums are done in 64
 * bits and cut back to the 32-bit range, so extreme coordinates stop at the limit instead of
 * wrapping. Nothing is kept between calls.
 */
#include "capture/screenshot.hpp"

#include <algorithm>
#include <limits>

#include "base/result.hpp"
#include "capture/png.hpp"

namespace ombrix::capture {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, kMin, kMax)); }

// A monitor's size as the signed 32-bit value the edge arithmetic uses.
std::int64_t signed_size(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Takes a difference of two 32-bit values, so the magnitude is at most 2^32 - 1 and its square
// still fits in 64 unsigned bits.
std::uint64_t square(std::int64_t v) {
  auto m = static_cast<std::uint64_t>(v < 0 ? -v : v);
  return m * m;
}

}  // namespace

// The halves round down: x = 100 and width = 801 give right = 901 and center_x = 500.
WindowRect window_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  const std::int64_t w = std::min<std::int64_t>(width, kMax), h = std::min<std::int64_t>(height, kMax);
  return {x, y, saturate(x + w), saturate(y + h), saturate(x + w / 2), saturate(y + h / 2)};
}

std::optional<std::size_t> target_monitor(std::span<const platform::ScreenMonitor> monitors, const WindowRect& window) {
  std::optional<std::size_t> best;
  std::uint64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    const std::int64_t x = m.position.x, y = m.position.y;
    const std::int64_t right = saturate(x + signed_size(m.size.width)),
                       bottom = saturate(y + signed_size(m.size.height));
    // Negative when the two spans do not meet; the clamp to 0 below keeps two negative sides from
    // multiplying into a positive area. A window over 1800..2200 shares 120 columns with a monitor
    // over 0..1920 and 280 with one over 1920..3840, so at equal heights the second wins.
    const std::int64_t w = std::min<std::int64_t>(window.right, right) - std::max<std::int64_t>(window.left, x);
    const std::int64_t h = std::min<std::int64_t>(window.bottom, bottom) - std::max<std::int64_t>(window.top, y);
    const std::uint64_t area = static_cast<std::uint64_t>(std::max<std::int64_t>(w, 0)) *
                               static_cast<std::uint64_t>(std::max<std::int64_t>(h, 0));
    // Strictly greater: the earliest of equal areas stays, and a monitor sharing nothing is never
    // chosen here.
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  if (best) return best;

  std::uint64_t best_distance = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    const std::int64_t cx = saturate(m.position.x + signed_size(m.size.width) / 2);
    const std::int64_t cy = saturate(m.position.y + signed_size(m.size.height) / 2);
    const std::uint64_t dx2 = square(window.center_x - cx), dy2 = square(window.center_y - cy);
    // Each square is exact; only a sum past 2^64 stops at the top.
    const std::uint64_t distance =
        dx2 > std::numeric_limits<std::uint64_t>::max() - dy2 ? std::numeric_limits<std::uint64_t>::max() : dx2 + dy2;
    // `!best` accepts the first monitor whatever its distance, which is why a non-empty list
    // always yields an index.
    if (!best || distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

Result<std::string> capture_monitor_to_base64(platform::ScreenGrab& grab, const WindowRect& window,
                                              const Helper& helper) {
  auto monitors = grab.monitors();
  if (!monitors) return std::unexpected("Failed to get monitors: " + monitors.error());
  if (monitors->empty()) return std::unexpected(std::string("No monitors found"));
  auto index = target_monitor(*monitors, window);
  if (!index || *index >= monitors->size()) return std::unexpected(std::string("Failed to determine target monitor"));
  auto image = grab.grab((*monitors)[*index]);
  if (!image) return std::unexpected("Failed to capture image: " + image.error());
  auto text = encode_png_base64(*image, helper);
  if (!text) return std::unexpected("Failed to encode to PNG: " + text.error());
  return text;
}

}  // namespace ombrix::capture
