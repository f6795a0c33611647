#pragma once
// The capture tasks that read a loopback stream: voice-activity detection or
// one manual recording, and listen mode. Each owns its stream, sends what it
// makes as events, and when it ends by itself leaves the capture slot. An
// aborted task sends nothing more and its stream is released.
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "framework/app.hpp"
#include "speaker/audio_state.hpp"
#include "speaker/capture_slot.hpp"
#include "speaker/loopback_stream.hpp"

namespace ombrix::speaker {

inline constexpr std::chrono::milliseconds kStopTick{10};

// Raises `flag` on every delivery of the stop event it is registered for.
fw::NativeHandler on_manual_stop(std::shared_ptr<std::atomic<bool>> flag);

// Detection (`config.enabled`) or one manual recording.
void system_audio_capture_task(fw::App& app, VadConfig config, SpeakerStream stream, std::uint32_t sample_rate,
                               const std::shared_ptr<SlotTask>& self, std::stop_token stop);

void listen_capture_task(fw::App& app, SpeakerStream stream, std::uint32_t sample_rate,
                         std::uint64_t chunk_interval_secs, std::uint64_t chunk_duration_secs,
                         const std::shared_ptr<SlotTask>& self, std::stop_token stop);

}  // namespace ombrix::speaker
