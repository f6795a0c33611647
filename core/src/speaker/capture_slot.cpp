/*
 * Manages the one capture slot through its life: reserve it, attach the started task, then either
 * leave or abort. A SlotTask can sit in the slot before its task exists, and an abort in that gap
 * is remembered until attach.
 */
#include "speaker/capture_slot.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/result.hpp"

namespace ombrix::speaker {

void SlotTask::abort() {
  std::lock_guard lock(m_);
  aborted_ = true;
  if (task_) task_->abort();
}

bool SlotTask::aborted() const {
  std::lock_guard lock(m_);
  return aborted_;
}

void SlotTask::attach(fw::TaskHandle task) {
  std::lock_guard lock(m_);
  if (aborted_) task.abort();
  task_ = std::move(task);
}

Result<std::shared_ptr<SlotTask>> reserve_capture_slot(AudioState& state) {
  auto slot = state.capture_task->lock();
  if (!slot) return std::unexpected(fmt::format("Failed to acquire lock: {}", kPoisonedLock));
  if (**slot) {
    log::warn("ombrix_lib::speaker::commands", "Capture already running");
    return std::unexpected(std::string("Capture already running"));
  }
  auto entry = std::make_shared<SlotTask>();
  **slot = entry;
  return entry;
}

void leave_capture_slot(AudioState& state, const SlotTask& entry) {
  auto slot = state.capture_task->lock();
  if (!slot) return;
  // The pointers are compared because, after an abort, a newer start may already have reserved the
  // slot, and its entry must stay.
  if (**slot && (**slot)->get() == &entry) (*slot)->reset();
}

Result<> abort_capture_slot(AudioState& state) {
  std::shared_ptr<CaptureTask> taken;
  {
    auto slot = state.capture_task->lock();
    if (!slot) return std::unexpected(fmt::format("Failed to acquire task lock: {}", kPoisonedLock));
    if (**slot) taken = std::move(***slot);
    (*slot)->reset();
  }
  // Runs after the slot's lock is released, so other users of the slot do not wait for the abort.
  if (taken) taken->abort();
  return {};
}

}  // namespace ombrix::speaker
