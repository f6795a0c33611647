/*
 * Checks the capture settings against their ranges and returns the text for the first field that
 * fails, or nothing when all pass.
 */
#include "speaker/config_limits.hpp"

#include <fmt/format.h>

namespace ombrix::speaker {
namespace {

// Written so that NaN fails too.
bool level_in_range(float v) { return v >= 0.0f && v <= 1.0f; }

std::string level_fault(std::string_view field) { return fmt::format("Invalid {}: must be 0.0-1.0", field); }

}  // namespace

// The order of the tests decides which field is named: with hop_size 0 and peak_threshold 2.0,
// only hop_size is reported.
std::optional<std::string> vad_config_fault(const VadConfig& c) {
  if (c.hop_size < 1 || c.hop_size > kMaxHopSize) return fmt::format("Invalid hop_size: must be 1-{}", kMaxHopSize);
  if (!level_in_range(c.sensitivity_rms)) return level_fault("sensitivity_rms");
  if (!level_in_range(c.peak_threshold)) return level_fault("peak_threshold");
  // Zero is allowed here, unlike for hop_size; 10000 passes and 10001 does not.
  if (c.silence_chunks > kMaxHopCount) return fmt::format("Invalid silence_chunks: must be <= {}", kMaxHopCount);
  if (c.min_speech_chunks > kMaxHopCount) return fmt::format("Invalid min_speech_chunks: must be <= {}", kMaxHopCount);
  if (c.pre_speech_chunks > kMaxPreSpeechChunks)
    return fmt::format("Invalid pre_speech_chunks: must be <= {}", kMaxPreSpeechChunks);
  if (!level_in_range(c.noise_gate_threshold)) return level_fault("noise_gate_threshold");
  // The text spells out 3600 and must change together with kMaxRecordingSecs.
  if (c.max_recording_duration_secs > kMaxRecordingSecs)
    return std::string("Invalid max_recording_duration_secs: must be <= 3600 (1 hour)");
  return std::nullopt;
}

// The two ranges are independent: an interval of 3600 with a duration of 120 passes.
std::optional<std::string> listen_config_fault(const ListenModeConfig& c) {
  if (c.chunk_interval_secs < 1 || c.chunk_interval_secs > kMaxChunkIntervalSecs)
    return fmt::format("Invalid chunk_interval_secs: must be 1-{}", kMaxChunkIntervalSecs);
  if (c.chunk_duration_secs < 1 || c.chunk_duration_secs > kMaxChunkDurationSecs)
    return fmt::format("Invalid chunk_duration_secs: must be 1-{}", kMaxChunkDurationSecs);
  return std::nullopt;
}

}  // namespace ombrix::speaker
