#pragma once
// Endpoints and loopback capture on the PulseAudio client API (PipeWire's
// pulse server too). Every call makes its own main loop and connection on the
// calling thread: a capture's connection belongs to its capture thread. The
// server is never started on demand, and connecting gives up after a bound.
#include "base/result.hpp"
#include "platform/audio_loopback.hpp"

namespace ombrix::platform {

class PulseAudioSystem final : public AudioSystem {
 public:
  Result<AudioEndpointList> list_endpoints(AudioDirection direction) override;
  Result<std::unique_ptr<LoopbackCapture>> open_loopback(const std::optional<std::string>& id,
                                                         std::stop_token stop) override;
};

// The audio system a user has: the session's PulseAudio server.
std::shared_ptr<AudioSystem> make_system_audio();

}  // namespace ombrix::platform
