#pragma once
// One thread that runs jobs one after another in the order they were posted.
// On destruction it finishes every queued job, then joins: a queued save is
// never dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ombrix::ext::credentials {

class SerialWorker {
 public:
  explicit SerialWorker(const std::string& thread_name);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job);

 private:
  void loop();

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts after the queue exists
};

}  // namespace ombrix::ext::credentials
