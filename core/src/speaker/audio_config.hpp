#pragma once
// The JSON forms of the capture settings: `VadConfig` and `ListenModeConfig`
// are read from an object of their fields or an array of the values in
// declaration order; `VadConfig` is written as one compact object.
#include <expected>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "speaker/audio_state.hpp"

namespace ombrix::speaker {

// The reader's message on failure ("missing field `hop_size`", "invalid length 8, …").
Result<VadConfig> read_vad_config(const Json& v);
Result<ListenModeConfig> read_listen_mode_config(const Json& v);

// Keys in declaration order; each float in the shortest form that reads back
// as the same 32-bit value, null when it is not finite.
Json write_vad_config(const VadConfig& config);

}  // namespace ombrix::speaker
