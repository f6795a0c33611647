#pragma once
// Shared state of screen capture: the grab of each monitor while a selection
// is open, and whether the selection windows are open.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "base/guarded.hpp"
#include "platform/screen_grab.hpp"

namespace ombrix::capture {

// Monitor index (its position in the grab's monitor list) -> that monitor's whole grab.
using CapturedImages = std::map<std::uint64_t, platform::RgbaImage>;

struct CaptureState {
  std::shared_ptr<Guarded<CapturedImages>> captured_images = std::make_shared<Guarded<CapturedImages>>();
  std::shared_ptr<std::atomic<bool>> overlay_active = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ombrix::capture
