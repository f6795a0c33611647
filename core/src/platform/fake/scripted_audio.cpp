/*
 * Lets a test thread direct a capture thread through a Feed, one for each opening attempt.
 * open_loopback takes a plan and queues the feed for next_open; the test then pushes steps, which
 * the capture's next() hands out in order. The audio system's mutex guards plans, feeds and
 * endpoint lists, each feed's own mutex guards its steps and flags, and the two are never held
 * together.
 */
#include "platform/fake/scripted_audio.hpp"

#include "base/result.hpp"

namespace ombrix::platform {

class ScriptedCapture final : public LoopbackCapture {
 public:
  // The counter is shared, so a capture can still count itself out after the audio system is gone.
  ScriptedCapture(std::shared_ptr<ScriptedAudio::Feed> feed, std::uint32_t rate, std::shared_ptr<std::atomic<int>> live)
      : feed_(std::move(feed)), rate_(rate), live_(std::move(live)) {
    ++*live_;
  }
  ~ScriptedCapture() override {
    {
      std::lock_guard lock(feed_->m_);
      feed_->closed_ = true;
    }
    // Wakes a test blocked in wait_closed.
    feed_->cv_.notify_all();
    --*live_;
  }
  std::uint32_t rate() const override { return rate_; }

  CaptureWait next(std::chrono::milliseconds timeout, std::stop_token stop) override {
    std::unique_lock lock(feed_->m_);
    // Idle means about to wait with nothing queued; the notification lets wait_idle see it before
    // this thread blocks.
    feed_->idle_ = feed_->steps_.empty();
    feed_->cv_.notify_all();
    // Returns early on a stop request as well as on a step. False means that neither the queue nor
    // the time left gave a step.
    bool got = feed_->cv_.wait_for(lock, stop, timeout, [&] { return !feed_->steps_.empty(); });
    feed_->idle_ = false;
    // A stop wins over a queued step, which then stays in the queue.
    if (stop.stop_requested()) return {CaptureWait::Kind::stopped};
    if (!got) return {CaptureWait::Kind::ended, {}, "No audio came from the scripted output device in time"};
    auto step = std::move(feed_->steps_.front());
    feed_->steps_.pop_front();
    return {step.kind, std::move(step.samples), std::move(step.error)};
  }

 private:
  std::shared_ptr<ScriptedAudio::Feed> feed_;
  std::uint32_t rate_;
  std::shared_ptr<std::atomic<int>> live_;
};

// Never blocks on the capture: packets pushed before next() is called wait in the queue.
void ScriptedAudio::Feed::packet(std::vector<float> samples) {
  {
    std::lock_guard lock(m_);
    steps_.push_back({CaptureWait::Kind::packet, std::move(samples), {}});
  }
  cv_.notify_all();
}

void ScriptedAudio::Feed::read_error(std::string text) {
  {
    std::lock_guard lock(m_);
    steps_.push_back({CaptureWait::Kind::read_error, {}, std::move(text)});
  }
  cv_.notify_all();
}

void ScriptedAudio::Feed::end(std::string why) {
  {
    std::lock_guard lock(m_);
    steps_.push_back({CaptureWait::Kind::ended, {}, std::move(why)});
  }
  cv_.notify_all();
}

void ScriptedAudio::Feed::release_open() {
  {
    std::lock_guard lock(m_);
    open_released_ = true;
  }
  cv_.notify_all();
}

bool ScriptedAudio::Feed::closed() const {
  std::lock_guard lock(m_);
  return closed_;
}

bool ScriptedAudio::Feed::wait_closed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, timeout, [&] { return closed_; });
}

bool ScriptedAudio::Feed::wait_idle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_);
  // After a pushed packet this holds only once next() has taken it and been called again, so the
  // caller of next() has finished with that packet.
  return cv_.wait_for(lock, timeout, [&] { return idle_ && steps_.empty(); });
}

// Starts with one output endpoint, which is also the default, and no input endpoints.
ScriptedAudio::ScriptedAudio()
    : render_(AudioEndpointList{"scripted_out", {AudioEndpoint{"scripted_out", "Scripted Output"}}}),
      capture_(AudioEndpointList{}) {}

void ScriptedAudio::set_endpoints(AudioDirection direction, Result<AudioEndpointList> list) {
  std::lock_guard lock(m_);
  (direction == AudioDirection::render ? render_ : capture_) = std::move(list);
}

void ScriptedAudio::plan_open(OpenPlan plan) {
  std::lock_guard lock(m_);
  plans_.push_back(std::move(plan));
}

std::shared_ptr<ScriptedAudio::Feed> ScriptedAudio::next_open(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  // Null means no opening came in time. Each feed is handed out once.
  if (!cv_.wait_for(lock, timeout, [&] { return !opens_.empty(); })) return nullptr;
  auto feed = std::move(opens_.front());
  opens_.pop_front();
  return feed;
}

int ScriptedAudio::live_captures() const { return live_->load(); }

Result<AudioEndpointList> ScriptedAudio::list_endpoints(AudioDirection direction) {
  std::lock_guard lock(m_);
  return direction == AudioDirection::render ? render_ : capture_;
}

Result<std::unique_ptr<LoopbackCapture>> ScriptedAudio::open_loopback(const std::optional<std::string>& id,
                                                                      std::stop_token stop) {
  auto feed = std::make_shared<Feed>();
  feed->endpoint_ = id;
  OpenPlan plan;
  {
    std::lock_guard lock(m_);
    if (!plans_.empty()) {
      plan = std::move(plans_.front());
      plans_.pop_front();
    } else {
      plan = default_plan;
    }
    // Queued before any hold or failure, so the test can get the feed it needs to release a held
    // opening, and sees failed attempts too.
    opens_.push_back(feed);
  }
  cv_.notify_all();
  if (plan.hold) {
    std::unique_lock lock(feed->m_);
    // A release that came before this wait still counts, because the flag stays set.
    feed->cv_.wait(lock, stop, [&] { return feed->open_released_; });
    if (stop.stop_requested()) return std::unexpected(std::string("stopped"));
  }
  // Checked after the hold, so a plan with both fails only once it is released.
  if (plan.failure) {
    std::lock_guard lock(feed->m_);
    feed->closed_ = true;
    return std::unexpected(*plan.failure);
  }
  return std::make_unique<ScriptedCapture>(feed, plan.rate, live_);
}

}  // namespace ombrix::platform
