/*
 * Draws monitor images from a formula instead of a display, so a test can compute what each pixel
 * must be. A grab looks up the given monitor in the current list and uses its place there as the
 * index for the pixel colours. The list, planned failures and grab count share one mutex, so a
 * test may change them while another thread grabs.
 */
#include "platform/fake/fake_screen_grab.hpp"

#include <algorithm>
#include <utility>

#include "base/result.hpp"

namespace ombrix::platform {

// Red and green hold the low bytes of x and y; blue packs two index bits and three high bits of
// each coordinate. Index 1, x 300, y 5 gives {44, 5, 72, 255}: 300 is 256 + 44, and 64 + 8 + 0 is
// 72.
std::array<std::uint8_t, 4> fake_pixel(std::size_t index, std::uint32_t x, std::uint32_t y) {
  // Unique for monitors up to 2048 x 2048 and four monitors.
  return {static_cast<std::uint8_t>(x & 0xff), static_cast<std::uint8_t>(y & 0xff),
          static_cast<std::uint8_t>(((index & 3) << 6) | (((x >> 8) & 7) << 3) | ((y >> 8) & 7)), 255};
}

FakeScreenGrab::FakeScreenGrab(std::vector<ScreenMonitor> monitors) : monitors_(std::move(monitors)) {}

Result<std::vector<ScreenMonitor>> FakeScreenGrab::monitors() {
  std::lock_guard lock(m_);
  if (fail_listing_) return std::unexpected(*std::exchange(fail_listing_, std::nullopt));
  return monitors_;
}

Result<RgbaImage> FakeScreenGrab::grab(const ScreenMonitor& monitor) {
  std::size_t index = 0;
  {
    std::lock_guard lock(m_);
    // Counted before the checks, so failed attempts count too.
    ++grabs_;
    if (fail_grab_ && monitor.name == fail_grab_name_) return std::unexpected(*fail_grab_);
    // A monitor moved or resized since it was listed no longer matches and counts as gone.
    auto it = std::ranges::find_if(monitors_, [&](const ScreenMonitor& m) {
      return m.name == monitor.name && m.position == monitor.position && m.size == monitor.size;
    });
    if (it == monitors_.end()) return std::unexpected(std::string("the monitor is gone"));
    index = static_cast<std::size_t>(it - monitors_.begin());
  }
  const auto [width, height] = monitor.size;
  RgbaImage image{width, height, {}};
  // Widening first keeps the product from wrapping at 32 bits.
  image.pixels.resize(std::size_t{width} * height * 4);
  auto* out = image.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      auto p = fake_pixel(index, x, y);
      std::copy(p.begin(), p.end(), out);
    }
  return image;
}

void FakeScreenGrab::set_monitors(std::vector<ScreenMonitor> monitors) {
  std::lock_guard lock(m_);
  monitors_ = std::move(monitors);
}

void FakeScreenGrab::fail_listing(std::string text) {
  std::lock_guard lock(m_);
  fail_listing_ = std::move(text);
}

void FakeScreenGrab::fail_grab(std::string name, std::optional<std::string> text) {
  std::lock_guard lock(m_);
  fail_grab_name_ = std::move(name);
  fail_grab_ = std::move(text);
}

std::size_t FakeScreenGrab::grabs() const {
  std::lock_guard lock(m_);
  return grabs_;
}

}  // namespace ombrix::platform
