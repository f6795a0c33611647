/*
 * Collects events and command answers from several sources in one list, so that their order can be
 * compared. Listeners and invoke() both add through note(), which wakes wait_count(); the readers
 * take the same mutex. The recorder has to stay alive until its listeners are removed and the
 * answers it was given to record have come.
 */
#include "support/event_recorder.hpp"

#include <algorithm>

namespace ombrix::test {

// Each listener keeps its own copy of the name, since the vector ends with the constructor, and a
// pointer to this recorder.
EventRecorder::EventRecorder(fw::App& app, std::vector<std::string> names) : app_(app) {
  for (auto& name : names)
    ids_.push_back(app.events().listen(name, [this, name](const Json& payload) { note(name, payload); }));
}

// Removes the listeners that point here; the app has to outlive the recorder for this.
EventRecorder::~EventRecorder() {
  for (auto id : ids_) app_.events().unlisten(id);
}

void EventRecorder::note(std::string name, Json payload) {
  {
    std::lock_guard lock(m_);
    seen_.push_back({std::move(name), std::move(payload)});
  }
  // Notifying after the lock is released lets the woken waiter take it at once.
  cv_.notify_all();
}

void EventRecorder::clear() {
  std::lock_guard lock(m_);
  seen_.clear();
}

// Returns a copy, so names() and payloads() can walk it while new events arrive.
std::vector<Recorded> EventRecorder::all() const {
  std::lock_guard lock(m_);
  return seen_;
}

std::vector<std::string> EventRecorder::names() const {
  std::vector<std::string> out;
  for (const auto& r : all()) out.push_back(r.name);
  return out;
}

std::vector<Json> EventRecorder::payloads(std::string_view name) const {
  std::vector<Json> out;
  for (const auto& r : all())
    if (r.name == name) out.push_back(r.payload);
  return out;
}

std::size_t EventRecorder::count(std::string_view name) const {
  std::lock_guard lock(m_);
  return static_cast<std::size_t>(
      std::count_if(seen_.begin(), seen_.end(), [&](const Recorded& r) { return r.name == name; }));
}

// True as soon as at least n entries exist, even if they came before the call; false at the
// timeout. The count is written out because count() would lock m_ again, which a std::mutex does
// not allow.
bool EventRecorder::wait_count(std::string_view name, std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(
               std::count_if(seen_.begin(), seen_.end(), [&](const Recorded& r) { return r.name == name; })) >= n;
  });
}

std::future<fw::Outcome> invoke(fw::App& app, std::string name, Json args, EventRecorder* recorder) {
  // Shared, because the reply may come after this function has returned.
  auto promise = std::make_shared<std::promise<fw::Outcome>>();
  auto future = promise->get_future();
  // Built here because name is moved into the call below.
  std::string label = "answer:" + name;
  fw::Call call{std::move(name), fw::CallArgs(std::move(args)), "main", std::string(fw::kOwnOrigin),
                fw::Reply([promise, recorder, label](fw::AnswerText text) {
                  fw::Outcome o = fw::outcome_of(text);
                  // Noted before the promise is set, so whoever sees the future ready also finds
                  // the answer in the recorder.
                  if (recorder) recorder->note(label, o ? *o : Json{{"error", o.error()}});
                  promise->set_value(std::move(o));
                })};
  app.handle_call(std::move(call));
  return future;
}

}  // namespace ombrix::test
