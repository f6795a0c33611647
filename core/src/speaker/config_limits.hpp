#pragma once
// The ranges of the capture settings, checked in one place for every command
// that takes them: a value outside its range is refused with a text naming
// the field, before anything is stored or opened. The bounds keep every
// buffer the settings size (hop, lead-in, recording, listen window) small
// enough to hold, and refuse what cannot mean anything (a hop of no samples,
// a level beyond full scale, a number that is not finite).
#include <cstdint>
#include <optional>
#include <string>

#include "speaker/audio_state.hpp"

namespace ombrix::speaker {

inline constexpr std::uint64_t kMaxHopSize = 16384;
inline constexpr std::uint64_t kMaxHopCount = 10000;  // silence_chunks, min_speech_chunks
inline constexpr std::uint64_t kMaxPreSpeechChunks = 200;
inline constexpr std::uint64_t kMaxRecordingSecs = 3600;
inline constexpr std::uint64_t kMaxChunkIntervalSecs = 3600;
inline constexpr std::uint64_t kMaxChunkDurationSecs = 120;

// The first field out of range, in declaration order, as "Invalid {field}: must be …".
std::optional<std::string> vad_config_fault(const VadConfig& config);
std::optional<std::string> listen_config_fault(const ListenModeConfig& config);

}  // namespace ombrix::speaker
