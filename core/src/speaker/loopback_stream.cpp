/*
 * Captures what an output device plays on a background thread and hands the samples to a consumer.
 * The opener starts the thread and waits for a mix rate or a failure text. From then on the thread
 * appends to a bounded queue and wakes the consumer through a registered waker, while StreamReader
 * turns polling into blocking waits with an optional tick. Queue and waker state have separate
 * locks that are not held together here, and wakers are called with neither held. A capture that
 * ends by itself records a reason; one stopped by its owner does not.
 */
#include "speaker/loopback_stream.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <expected>
#include <variant>

#include "base/log.hpp"
#include "base/result.hpp"

namespace ombrix::speaker {

namespace {
constexpr std::string_view kTag = "ombrix_lib::speaker::pulse";
}

// The one-shot hand-over of the mix rate (or the failure text) from the
// capture thread to the opener.
struct OpenHandover {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Result<std::uint32_t>> value;
  bool sender_gone = false;    // the thread ended without handing anything over
  bool receiver_gone = false;  // the opener stopped waiting

  // False when nobody waits any more.
  bool give(Result<std::uint32_t> v) {
    // Refusing and storing happen under one lock, so a rate is either there for the opener to see
    // or turned down; it cannot be lost between the two.
    std::lock_guard lock(m);
    if (receiver_gone) return false;
    value = std::move(v);
    cv.notify_all();
    return true;
  }
  void sender_done() {
    std::lock_guard lock(m);
    sender_gone = true;
    cv.notify_all();
  }
};

namespace {

// Marks the stream ended and wakes the consumer (the thread stopped on its own, for `reason`).
void end_stream(WakerState& ws, const std::string& reason) {
  Waker waker;
  {
    std::lock_guard lock(ws.m);
    // The first reason stands. If the owner had already asked for the stop, shutdown is set and no
    // reason is recorded.
    if (!ws.shutdown && ws.end_reason.empty()) ws.end_reason = reason;
    ws.shutdown = true;
    // Taken out under the lock and called after it, since a waker may poll again and that needs
    // the same lock.
    waker = std::move(ws.waker);
    ws.waker = nullptr;
  }
  if (waker) waker();
}

bool shutdown_set(WakerState& ws) {
  std::lock_guard lock(ws.m);
  return ws.shutdown;
}

void append_and_wake(SampleQueue& queue, WakerState& ws, std::vector<float>& samples) {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(queue.m);
    queue.samples.insert(queue.samples.end(), samples.begin(), samples.end());
    // The oldest samples go when the consumer falls behind: with 10 places left and 30 samples
    // arriving, the first 20 in the queue are dropped.
    if (queue.samples.size() > kStreamQueueLimit) {
      dropped = queue.samples.size() - kStreamQueueLimit;
      queue.samples.erase(queue.samples.begin(), queue.samples.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
  }
  if (dropped > 0) log::error(kTag, "Windows buffer overflow - dropped {} samples", dropped);
  Waker waker;
  {
    std::lock_guard lock(ws.m);
    // Stays set until the consumer polls again and finds nothing, so a run of packets wakes it
    // once.
    if (ws.notified) return;
    ws.notified = true;
    waker = std::move(ws.waker);
    ws.waker = nullptr;
  }
  if (waker) waker();
}

}  // namespace

// An error means the endpoints could not be listed; an empty value means the list was read but no
// entry has this id, and the caller then uses the default output.
Result<std::optional<std::string>> find_device_by_id(platform::AudioSystem& audio, const std::string& id) {
  auto list = audio.list_endpoints(platform::AudioDirection::render);
  if (!list) {
    log::error(kTag, "[find_device_by_id] Failed to create device collection: {}", list.error());
    return std::unexpected(list.error());
  }
  for (const auto& entry : list->entries)
    if (entry && entry->id && *entry->id == id) return entry->id;
  log::error(kTag, "[find_device_by_id] No matching device found for ID: {}", id);
  return std::nullopt;
}

void run_loopback_capture(std::shared_ptr<platform::AudioSystem> audio, std::optional<std::string> device_id,
                          std::shared_ptr<SampleQueue> queue, std::shared_ptr<WakerState> waker_state,
                          std::shared_ptr<OpenHandover> handover, StreamLimits limits, std::stop_token stop) {
  // Reports the thread's end on each way out, exceptions included, so the opener does not sit
  // through its whole timeout.
  struct SenderDone {
    OpenHandover& h;
    ~SenderDone() { h.sender_done(); }
  } sender_done{*handover};

  // An id counts only when an output endpoint has it; otherwise the default
  // one. A server that cannot list its endpoints opens none either: the
  // opening fails at once with why, within the opener's wait.
  std::optional<std::string> endpoint;
  if (device_id) {
    auto found = find_device_by_id(*audio, *device_id);
    if (!found) {
      end_stream(*waker_state, found.error());
      handover->give(std::unexpected(found.error()));
      return;
    }
    endpoint = std::move(*found);
  }
  auto capture = audio->open_loopback(endpoint, stop);
  if (!capture) {
    if (stop.stop_requested()) return;  // released while opening
    // Ended before the opener hears of it: its first poll already sees the end.
    end_stream(*waker_state, capture.error());
    handover->give(std::unexpected(capture.error()));
    return;
  }
  if (!handover->give((*capture)->rate())) {
    // The opener took the fallback rate: samples at another rate would be
    // mislabelled, so this stream ends instead.
    end_stream(*waker_state, "The output device opened too late");
    return;
  }

  for (;;) {
    if (shutdown_set(*waker_state)) return;
    auto got = (*capture)->next(limits.event_timeout, stop);
    switch (got.kind) {
      case platform::CaptureWait::Kind::stopped:
        return;
      case platform::CaptureWait::Kind::ended: {
        // An empty reason would read as no reason in end_reason, so a stock text takes its place.
        const std::string why = got.error.empty() ? std::string("The capture of the output device ended") : got.error;
        log::error(kTag, "System audio capture ended: {}", why);
        end_stream(*waker_state, why);
        return;
      }
      case platform::CaptureWait::Kind::read_error:
        log::error(kTag, "Ombrix Failed to read audio data: {}", got.error);
        continue;
      case platform::CaptureWait::Kind::packet:
        if (got.samples.empty()) continue;
        append_and_wake(*queue, *waker_state, got.samples);
        continue;
    }
  }
}

// Returns a stream even when opening fails; the failure shows in open_error, and sample_rate_ is
// set only when the thread hands over a rate.
SpeakerStream speaker_stream_new(std::shared_ptr<platform::AudioSystem> audio, std::optional<std::string> device_id,
                                 StreamLimits limits) {
  SpeakerStream stream;
  stream.queue_ = std::make_shared<SampleQueue>();
  stream.waker_state_ = std::make_shared<WakerState>();
  stream.thread_fault_ = std::make_shared<std::string>();
  auto handover = std::make_shared<OpenHandover>();

  try {
    // The thread gets shared pointers and no reference to the stream, so the stream can be moved
    // while the thread runs.
    stream.capture_thread_.emplace([audio = std::move(audio), device_id = std::move(device_id), queue = stream.queue_,
                                    ws = stream.waker_state_, handover, limits,
                                    fault = stream.thread_fault_](std::stop_token stop) mutable {
      pthread_setname_np(pthread_self(), "ombrix-capture");
      // An exception leaving a thread's function would end the whole program. It becomes the end
      // of the stream instead, and its text is kept for stop_speaker_stream to log.
      try {
        run_loopback_capture(std::move(audio), std::move(device_id), std::move(queue), ws, std::move(handover), limits,
                             stop);
      } catch (const std::exception& e) {
        *fault = e.what();
        end_stream(*ws, std::string("The capture failed: ") + e.what());
      } catch (...) {
        *fault = "unknown failure";
        end_stream(*ws, "The capture failed");
      }
    });
  } catch (const std::exception& e) {
    log::error(kTag, "Ombrix Audio initialization failed: {}", e.what());
    // No thread exists on this path, so the flag needs no lock; polls then report the end.
    stream.waker_state_->shutdown = true;
    stream.open_error_ = std::string("Cannot start the capture thread: ") + e.what();
    return stream;
  }

  std::unique_lock lock(handover->m);
  handover->cv.wait_for(lock, limits.open_timeout, [&] { return handover->value || handover->sender_gone; });
  if (handover->value && *handover->value) {
    stream.sample_rate_ = **handover->value;
  } else if (handover->value) {
    log::error(kTag, "Ombrix Audio initialization failed: {}", handover->value->error());
    stream.open_error_ = handover->value->error();
  } else if (handover->sender_gone) {
    // Stopped while opening, or its body failed before handing anything over.
    log::error(kTag, "Ombrix Audio initialization failed: {}", "the capture thread ended");
    stream.open_error_ = "The capture of the output device could not start";
  } else {
    log::error(kTag, "Ombrix Audio initialization timeout");
    const auto ms = limits.open_timeout.count();
    // A timeout of 5000 ms gives "5 seconds", one of 1500 gives "1500 ms".
    stream.open_error_ = "The output device did not open within " +
                         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms");
  }
  // Still under the hand-over's lock: a rate arriving after the timeout is refused by give, and
  // the thread ends its stream.
  handover->receiver_gone = true;
  return stream;
}

Polled poll_next_samples(SpeakerStream& stream, const Waker& waker, std::vector<float>& out, std::size_t max) {
  WakerState& ws = *stream.waker_state_;
  SampleQueue& queue = *stream.queue_;
  auto take = [&] {
    std::lock_guard lock(queue.m);
    const auto n = static_cast<std::ptrdiff_t>(std::min(max, queue.samples.size()));
    out.insert(out.end(), queue.samples.begin(), queue.samples.begin() + n);
    queue.samples.erase(queue.samples.begin(), queue.samples.begin() + n);
    return n > 0;
  };
  if (max == 0) return {Polled::Kind::pending};
  // The end is checked before the queue, so samples still queued at shutdown are not delivered.
  if (shutdown_set(ws)) return {Polled::Kind::end};
  if (take()) return {Polled::Kind::sample, out.back()};
  {
    std::lock_guard lock(ws.m);
    // Checked again because the stream may have ended since the first look, and a waker registered
    // after that would not be called.
    if (ws.shutdown) return {Polled::Kind::end};
    ws.notified = false;
    ws.waker = waker;
  }
  // A sample appended since the first look found `notified` still set and woke nobody.
  if (take()) return {Polled::Kind::sample, out.back()};
  return {Polled::Kind::pending};
}

Polled poll_next_sample(SpeakerStream& stream, const Waker& waker) {
  std::vector<float> one;
  return poll_next_samples(stream, waker, one, 1);
}

// Can be called repeatedly, and on a moved-from stream, which has no waker state. The flag is set
// before the join, and no waker is called.
void stop_speaker_stream(SpeakerStream& stream) {
  if (!stream.waker_state_) return;
  {
    std::lock_guard lock(stream.waker_state_->m);
    stream.waker_state_->shutdown = true;
  }
  if (stream.capture_thread_) {
    stream.capture_thread_->request_stop();  // cuts a wait for data or for the opening short
    try {
      stream.capture_thread_->join();
    } catch (const std::exception& e) {
      log::error(kTag, "Failed to join capture thread: {}", e.what());
    }
    stream.capture_thread_.reset();
    // Read after the join, when the thread no longer writes to it.
    if (stream.thread_fault_ && !stream.thread_fault_->empty())
      log::error(kTag, "Failed to join capture thread: {}", *stream.thread_fault_);
  }
}

std::optional<std::string> SpeakerStream::end_reason() const {
  if (!waker_state_) return std::nullopt;
  std::lock_guard lock(waker_state_->m);
  if (waker_state_->end_reason.empty()) return std::nullopt;
  return waker_state_->end_reason;
}

SpeakerStream& SpeakerStream::operator=(SpeakerStream&& other) noexcept {
  if (this != &other) {
    stop_speaker_stream(*this);
    queue_ = std::move(other.queue_);
    waker_state_ = std::move(other.waker_state_);
    capture_thread_ = std::move(other.capture_thread_);
    // A moved-from optional still holds an empty thread object; the reset makes the source count
    // as having none.
    other.capture_thread_.reset();
    thread_fault_ = std::move(other.thread_fault_);
    sample_rate_ = other.sample_rate_;
    open_error_ = std::move(other.open_error_);
  }
  return *this;
}

// ---- the consumer's side ----

struct StreamReader::Signal {
  std::mutex m;
  std::condition_variable_any cv;
  // Remembers a wake that comes before the wait begins, which a bare notification would lose.
  bool woken = false;
};

StreamReader::StreamReader(SpeakerStream& stream) : stream_(&stream), signal_(std::make_shared<Signal>()) {
  // Shares ownership of the signal and does not touch the reader, so a waker still registered with
  // the stream can be called after the reader is gone.
  waker_ = [signal = signal_] {
    {
      std::lock_guard lock(signal->m);
      signal->woken = true;
    }
    signal->cv.notify_one();
  };
}

StreamReader::Next StreamReader::wait(std::stop_token stop,
                                      std::optional<std::chrono::steady_clock::time_point> deadline,
                                      std::vector<float>& out, std::size_t max) {
  out.clear();
  for (;;) {
    if (stop.stop_requested()) return {Next::Kind::aborted};
    auto polled = poll_next_samples(*stream_, waker_, out, max);
    if (polled.kind == Polled::Kind::sample) return {Next::Kind::sample, polled.sample};
    if (polled.kind == Polled::Kind::end) return {Next::Kind::end};
    std::unique_lock lock(signal_->m);
    const auto woken = [&] { return signal_->woken; };
    bool got = deadline ? signal_->cv.wait_until(lock, stop, *deadline, woken) : signal_->cv.wait(lock, stop, woken);
    // Cleared under the lock and before the next poll, so a wake from then on is seen by the next
    // wait.
    signal_->woken = false;
    lock.unlock();
    if (stop.stop_requested()) return {Next::Kind::aborted};
    if (!got && deadline) {
      // The timer ran out: a sample that is there already still comes first.
      auto last = poll_next_samples(*stream_, waker_, out, max);
      if (last.kind == Polled::Kind::sample) return {Next::Kind::sample, last.sample};
      if (last.kind == Polled::Kind::end) return {Next::Kind::end};
      return {Next::Kind::tick};
    }
  }
}

StreamReader::Next StreamReader::next(std::stop_token stop) {
  std::vector<float> one;
  return wait(stop, std::nullopt, one, 1);
}

// The deadline is computed once, so wakes that bring no sample do not stretch the tick.
StreamReader::Next StreamReader::next_or_tick(std::stop_token stop, std::chrono::milliseconds tick) {
  std::vector<float> one;
  return wait(stop, std::chrono::steady_clock::now() + tick, one, 1);
}

// Hands over what is queued, up to max, without waiting for a full batch.
StreamReader::Next StreamReader::next_batch(std::stop_token stop, std::vector<float>& out, std::size_t max) {
  return wait(stop, std::nullopt, out, max);
}

StreamReader::Next StreamReader::next_batch_or_tick(std::stop_token stop, std::chrono::milliseconds tick,
                                                    std::vector<float>& out, std::size_t max) {
  return wait(stop, std::chrono::steady_clock::now() + tick, out, max);
}

}  // namespace ombrix::speaker
