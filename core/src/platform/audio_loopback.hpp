#pragma once
// The system's audio endpoints and loopback capture of an output endpoint.
// Real: PulseAudio (also PipeWire's pulse server): output endpoints are sinks,
// a loopback capture records the sink's monitor as 32-bit float mono at the
// sink's rate, input endpoints are the sources that are no monitors.
// Fake: a scripted sample source (platform/fake/scripted_audio).
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ombrix::platform {

enum class AudioDirection { capture, render };

// One endpoint as the system lists it. A part the system could not read is
// empty; the caller decides what stands in for it.
struct AudioEndpoint {
  std::optional<std::string> id;
  std::optional<std::string> name;
};

struct AudioEndpointList {
  std::optional<std::string> default_id;  // none when there is no default endpoint
  // In the system's order; an entry that could not be fetched is empty and
  // keeps its position.
  std::vector<std::optional<AudioEndpoint>> entries;
};

// What waiting for the next packet of a loopback capture gave.
struct CaptureWait {
  enum class Kind {
    packet,      // `samples` holds the packet (possibly none)
    read_error,  // this packet was lost (`error` says why); capture goes on
    ended,       // nothing arrived in time, or the capture failed for good (`error`: why, for a person)
    stopped,     // the caller's stop token asked to stop
  };
  Kind kind = Kind::ended;
  std::vector<float> samples{};
  std::string error{};
};

// An open loopback capture. Everything it holds belongs to the thread that
// opened it, and only that thread calls `next`.
class LoopbackCapture {
 public:
  virtual ~LoopbackCapture() = default;  // closes the capture
  // Samples per second of every packet: the endpoint's mix rate.
  virtual std::uint32_t rate() const = 0;
  // Waits at most `timeout` for the next packet, or until `stop` is requested.
  virtual CaptureWait next(std::chrono::milliseconds timeout, std::stop_token stop) = 0;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // The active endpoints of one direction. Any thread; blocks while the
  // system answers (bounded).
  virtual Result<AudioEndpointList> list_endpoints(AudioDirection direction) = 0;
  // Opens the loopback capture of the output endpoint whose id is `id`, an id
  // taken from `list_endpoints(render)`; none opens the default output
  // endpoint ("No default render device" when there is none) and follows it:
  // when another endpoint becomes the default, the capture goes on with that
  // one's loopback at the same rate. Failures are texts for a person. Runs on the
  // capture thread, which then owns the capture. Gives up when `stop` is
  // requested. Never opens anything but an output endpoint's own loopback.
  virtual Result<std::unique_ptr<LoopbackCapture>> open_loopback(const std::optional<std::string>& id,
                                                                 std::stop_token stop) = 0;
};

}  // namespace ombrix::platform
