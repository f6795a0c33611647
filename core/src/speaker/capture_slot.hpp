#pragma once
// The single capture-task slot of `AudioState`. A start reserves the slot
// before it opens its stream and hands the running task over later, so that
// two overlapping starts, or a stop between a start's steps, can never leave
// a task that nothing can stop.
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/runtime.hpp"
#include "speaker/audio_state.hpp"

namespace ombrix::speaker {

// What fills the placeholder of every lock text of the audio commands.
inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

class SlotTask final : public CaptureTask {
 public:
  void abort() override;
  bool aborted() const;
  // Takes the started task; aborts it at once when the slot entry was aborted first.
  void attach(fw::TaskHandle task);

 private:
  mutable std::mutex m_;
  bool aborted_ = false;
  std::optional<fw::TaskHandle> task_;
};

// Reserves the slot: "Failed to acquire lock: {}", or "Capture already running"
// while any task (or another start) holds it.
Result<std::shared_ptr<SlotTask>> reserve_capture_slot(AudioState& state);

// Empties the slot when it still holds `entry` (a start that failed, or a task
// that ended by itself); a poisoned lock leaves it as it is.
void leave_capture_slot(AudioState& state, const SlotTask& entry);

// Takes whatever the slot holds out and aborts it; "Failed to acquire task lock: {}".
Result<> abort_capture_slot(AudioState& state);

}  // namespace ombrix::speaker
