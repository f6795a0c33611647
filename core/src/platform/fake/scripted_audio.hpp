#pragma once
// A scripted audio system for tests: endpoint lists as set, and loopback
// captures whose opening (rate, failure, delay) and packets (samples, read
// failures, stalls, the end) the test decides step by step.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/result.hpp"
#include "platform/audio_loopback.hpp"

namespace ombrix::platform {

class ScriptedAudio final : public AudioSystem {
 public:
  // One capture (or attempt), from its opening to its closing.
  class Feed {
   public:
    // The id the capture was asked to open (none: the default endpoint).
    std::optional<std::string> endpoint() const { return endpoint_; }
    void packet(std::vector<float> samples);
    void read_error(std::string text);
    // The next wait ends the capture (no data in time, or a failure), for `why`.
    void end(std::string why = "The scripted output device went away");
    // A held opening completes now (as planned).
    void release_open();
    bool closed() const;
    bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // True once the capture thread waits for a packet with nothing queued.
    bool wait_idle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

   private:
    friend class ScriptedAudio;
    friend class ScriptedCapture;
    struct Step {
      CaptureWait::Kind kind;
      std::vector<float> samples;
      std::string error;
    };
    mutable std::mutex m_;
    mutable std::condition_variable_any cv_;
    std::optional<std::string> endpoint_;
    std::deque<Step> steps_;
    bool open_released_ = false;
    bool closed_ = false;
    bool idle_ = false;
  };

  struct OpenPlan {
    std::optional<std::string> failure;  // the opening fails with this text
    std::uint32_t rate = 48000;
    bool hold = false;  // the opening waits for Feed::release_open (or a stop)
  };

  ScriptedAudio();

  void set_endpoints(AudioDirection direction, Result<AudioEndpointList> list);
  // The next openings follow these plans in order; after them, `default_plan`.
  void plan_open(OpenPlan plan);
  OpenPlan default_plan;

  // The feed of the next opening attempt, in the order they happened.
  std::shared_ptr<Feed> next_open(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Captures opened and not yet closed.
  int live_captures() const;

  Result<AudioEndpointList> list_endpoints(AudioDirection direction) override;
  Result<std::unique_ptr<LoopbackCapture>> open_loopback(const std::optional<std::string>& id,
                                                         std::stop_token stop) override;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  Result<AudioEndpointList> render_, capture_;
  std::deque<OpenPlan> plans_;
  std::deque<std::shared_ptr<Feed>> opens_;
  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace ombrix::platform
