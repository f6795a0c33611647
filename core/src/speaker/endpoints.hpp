#pragma once
// The audio endpoints as the page sees them, with stand-ins for what the
// system could not read.
#include <expected>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/audio_loopback.hpp"

namespace ombrix::speaker {

struct AudioDevice {
  std::string id;
  std::string name;
  bool is_default = false;
};

Json device_json(const AudioDevice& device);

// The active endpoints of one direction in the system's order. An entry that
// could not be fetched is left out; an unreadable id or name becomes
// "windows_input_{i}" / "Microphone {i}" (capture) or "windows_output_{i}" /
// "Speaker {i}" (render), i being its position.
Result<std::vector<AudioDevice>> list_devices(platform::AudioSystem& audio, platform::AudioDirection direction);

}  // namespace ombrix::speaker
