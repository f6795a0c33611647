#pragma once
// Shared state of screen capture: the grab of each monitor while a selection is open.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/guarded.hpp"

namespace ombrix::capture {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 8-bit RGBA, row after row
};

struct CaptureState {
  std::shared_ptr<Guarded<std::map<std::uint64_t, RgbaImage>>> captured_monitors =
      std::make_shared<Guarded<std::map<std::uint64_t, RgbaImage>>>();
  std::shared_ptr<std::atomic<bool>> overlay_active = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ombrix::capture
