/*
 * Holds the records behind audio capture: the settings with their defaults, the handle through
 * which a running capture is aborted, and the state that ties them together.
 */
#pragma once
// Shared records of the audio features.
#include <cstdint>
#include <memory>
#include <optional>

#include "base/guarded.hpp"

namespace ombrix::speaker {

struct VadConfig {
  bool enabled = true;
  std::uint64_t hop_size = 1024;
  float sensitivity_rms = 0.012f;
  float peak_threshold = 0.035f;
  std::uint64_t silence_chunks = 45;
  std::uint64_t min_speech_chunks = 7;
  std::uint64_t pre_speech_chunks = 12;
  float noise_gate_threshold = 0.003f;
  std::uint64_t max_recording_duration_secs = 180;
  bool operator==(const VadConfig&) const = default;
};

struct ListenModeConfig {
  std::uint64_t chunk_interval_secs = 0;
  std::uint64_t chunk_duration_secs = 0;
};

// The running capture task: aborting it ends the task at its next wait.
struct CaptureTask {
  virtual ~CaptureTask() = default;
  virtual void abort() = 0;
};

// Each member is a shared pointer to a guarded value, so a copy of AudioState refers to the same
// slot, settings and flag. An empty optional in capture_task means that no capture holds the slot.
struct AudioState {
  std::shared_ptr<Guarded<std::optional<std::shared_ptr<CaptureTask>>>> capture_task =
      std::make_shared<Guarded<std::optional<std::shared_ptr<CaptureTask>>>>();
  std::shared_ptr<Guarded<VadConfig>> current_vad_config = std::make_shared<Guarded<VadConfig>>();
  std::shared_ptr<Guarded<bool>> is_capturing = std::make_shared<Guarded<bool>>(false);
};

}  // namespace ombrix::speaker
