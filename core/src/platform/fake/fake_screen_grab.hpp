#pragma once
// Virtual monitors for unit tests. Every pixel is known: pixel (x, y) of
// monitor i is `fake_pixel(i, x, y)`. Failures and changes of the monitor
// list between calls can be scripted.
#include <array>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "platform/screen_grab.hpp"

namespace ombrix::platform {

// The RGBA value of pixel (x, y) (monitor-relative) of monitor `index`.
std::array<std::uint8_t, 4> fake_pixel(std::size_t index, std::uint32_t x, std::uint32_t y);

class FakeScreenGrab final : public ScreenGrab {
 public:
  explicit FakeScreenGrab(std::vector<ScreenMonitor> monitors);

  Result<std::vector<ScreenMonitor>> monitors() override;
  Result<RgbaImage> grab(const ScreenMonitor& monitor) override;

  // ---- test controls ----
  void set_monitors(std::vector<ScreenMonitor> monitors);
  // The next monitors() fails with this text.
  void fail_listing(std::string text);
  // Grabs of the monitor named `name` fail with `text` until cleared.
  void fail_grab(std::string name, std::optional<std::string> text);
  std::size_t grabs() const;

 private:
  mutable std::mutex m_;
  std::vector<ScreenMonitor> monitors_;
  std::optional<std::string> fail_listing_;
  std::string fail_grab_name_;
  std::optional<std::string> fail_grab_;
  std::size_t grabs_ = 0;
};

}  // namespace ombrix::platform
