#pragma once
// The loopback stream: what one output endpoint plays, as mono 32-bit float
// samples at a rate fixed at opening. A capture thread of its own opens the
// endpoint, hands the rate over and feeds a bounded queue; one consumer takes
// the samples and is woken when more arrive. Releasing the stream stops the
// thread and joins it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "platform/audio_loopback.hpp"

namespace ombrix::speaker {

inline constexpr std::size_t kStreamQueueLimit = 131072;
inline constexpr std::uint32_t kFallbackSampleRate = 44100;

// Makes the consumer look at the stream again. Invoked on the capture thread.
using Waker = std::function<void()>;

struct SampleQueue {
  std::mutex m;
  std::deque<float> samples;
};

struct WakerState {
  std::mutex m;
  Waker waker;
  bool notified = false;
  bool shutdown = false;
  std::string end_reason;  // why the capture thread ended on its own, for a person
};

struct StreamLimits {
  std::chrono::milliseconds open_timeout{5000};   // the rate hand-over
  std::chrono::milliseconds event_timeout{3000};  // without data the capture ends
};

struct Polled {
  enum class Kind { sample, pending, end };
  Kind kind;
  float sample = 0.0f;
};

class SpeakerStream;
struct OpenHandover;

// Opens the loopback stream of the output endpoint `device_id` (none: the
// default one, followed as it changes). Never fails, blocks for at most
// `limits.open_timeout`; a failed or late opening leaves an ended stream at
// the fallback rate and says why in `open_error()`.
SpeakerStream speaker_stream_new(std::shared_ptr<platform::AudioSystem> audio, std::optional<std::string> device_id,
                                 StreamLimits limits = {});
// The oldest queued sample; pending (the waker is stored and will be invoked
// when samples arrive or the stream ends); or the end, for good.
Polled poll_next_sample(SpeakerStream& stream, const Waker& waker);
// The same for up to `max` samples at once, appended to `out` in order
// (sample: at least one was taken).
Polled poll_next_samples(SpeakerStream& stream, const Waker& waker, std::vector<float>& out, std::size_t max);
// Stops the capture thread and joins it; the stream has ended afterwards.
void stop_speaker_stream(SpeakerStream& stream);

class SpeakerStream {
 public:
  SpeakerStream(SpeakerStream&&) noexcept = default;
  SpeakerStream& operator=(SpeakerStream&& other) noexcept;
  ~SpeakerStream() { stop_speaker_stream(*this); }

  // The endpoint's mix rate, or 44100 when the opening failed or took too long.
  std::uint32_t sample_rate() const { return sample_rate_; }
  // Why the opening failed or took too long, for a person.
  const std::optional<std::string>& open_error() const { return open_error_; }
  // Why the stream ended by itself (the device or the sound server went away,
  // or stopped sending); none while it runs or when it was stopped.
  std::optional<std::string> end_reason() const;

 private:
  friend SpeakerStream speaker_stream_new(std::shared_ptr<platform::AudioSystem>, std::optional<std::string>,
                                          StreamLimits);
  friend Polled poll_next_samples(SpeakerStream&, const Waker&, std::vector<float>&, std::size_t);
  friend void stop_speaker_stream(SpeakerStream&);
  SpeakerStream() = default;

  std::shared_ptr<SampleQueue> queue_;
  std::shared_ptr<WakerState> waker_state_;
  std::optional<std::jthread> capture_thread_;
  std::shared_ptr<std::string> thread_fault_;  // set when the thread body failed
  std::uint32_t sample_rate_ = kFallbackSampleRate;
  std::optional<std::string> open_error_;
};

// The capture thread's body and its endpoint search.
void run_loopback_capture(std::shared_ptr<platform::AudioSystem> audio, std::optional<std::string> device_id,
                          std::shared_ptr<SampleQueue> queue, std::shared_ptr<WakerState> waker_state,
                          std::shared_ptr<OpenHandover> handover, StreamLimits limits, std::stop_token stop);
// The endpoint whose id is `id` (none: no such endpoint), or why none could be listed.
Result<std::optional<std::string>> find_device_by_id(platform::AudioSystem& audio, const std::string& id);

// Waits for the stream on behalf of one consumer thread.
class StreamReader {
 public:
  explicit StreamReader(SpeakerStream& stream);

  struct Next {
    enum class Kind { sample, end, tick, aborted };
    Kind kind;
    float sample = 0.0f;
  };
  // The next sample or the end; `aborted` when `stop` is requested first.
  Next next(std::stop_token stop);
  // The same, raced against a timer of `tick` started now.
  Next next_or_tick(std::stop_token stop, std::chrono::milliseconds tick);
  // Every sample queued by now (at least one, at most `max`) into `out`,
  // replacing what it held; `sample` then stands for the batch.
  Next next_batch(std::stop_token stop, std::vector<float>& out, std::size_t max = kStreamQueueLimit);
  Next next_batch_or_tick(std::stop_token stop, std::chrono::milliseconds tick, std::vector<float>& out,
                          std::size_t max = kStreamQueueLimit);

  SpeakerStream& stream() { return *stream_; }

 private:
  Next wait(std::stop_token stop, std::optional<std::chrono::steady_clock::time_point> deadline,
            std::vector<float>& out, std::size_t max);
  struct Signal;
  SpeakerStream* stream_;
  std::shared_ptr<Signal> signal_;
  Waker waker_;
};

}  // namespace ombrix::speaker
