#pragma once
// Shared state of screen capture: the grab of each monitor while a selection
// is open, and whether the selection windows are open.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/guarded.hpp"
#include "platform/screen_grab.hpp"

namespace ombrix::capture {

// Monitor index (its position in the grab's monitor list) -> that monitor's whole grab.
using CapturedImages = std::map<std::uint64_t, platform::RgbaImage>;

// Which call about the selection came last, by the order the main thread
// received the calls (CommandContext::received): a start that a later start
// or a cancel overtook while it grabbed or built windows gives way to it.
struct SelectionCalls {
  std::mutex starting;                        // one start at a time
  std::atomic<std::uint64_t> last_start{0};   // the latest start received
  std::atomic<std::uint64_t> last_cancel{0};  // the latest cancel from a page
};

struct CaptureState {
  std::shared_ptr<Guarded<CapturedImages>> captured_images = std::make_shared<Guarded<CapturedImages>>();
  std::shared_ptr<std::atomic<bool>> overlay_active = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<SelectionCalls> calls = std::make_shared<SelectionCalls>();
};

}  // namespace ombrix::capture
