#pragma once
// Records events (through native listeners) and command answers in the order
// they happen, for tests that check what a task sends and when.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace ombrix::test {

struct Recorded {
  std::string name;
  Json payload;
};

class EventRecorder {
 public:
  EventRecorder(fw::App& app, std::vector<std::string> names);
  ~EventRecorder();
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  // Adds something else that happened (an answer) to the same sequence.
  void note(std::string name, Json payload);
  void clear();

  std::vector<Recorded> all() const;
  std::vector<std::string> names() const;
  std::vector<Json> payloads(std::string_view name) const;
  std::size_t count(std::string_view name) const;
  bool wait_count(std::string_view name, std::size_t n,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  fw::App& app_;
  std::vector<fw::ListenerId> ids_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<Recorded> seen_;
};

// Calls a core command as a page would. With a recorder, the answer is noted
// there as "answer:<name>" (the value, or {"error": text}).
std::future<fw::Outcome> invoke(fw::App& app, std::string name, Json args = Json::object(),
                                EventRecorder* recorder = nullptr);

}  // namespace ombrix::test
