#pragma once
// One thread that runs posted jobs one at a time, in the order they were posted.
// Its thread starts with the first job. On destruction it finishes every queued
// job, then joins: nothing queued is dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ombrix::fw {

class SerialWorker {
 public:
  explicit SerialWorker(const std::string& name);
  // Runs the jobs still queued, then joins. Must not run on the worker's own thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job);

 private:
  void loop();

  std::string name_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::thread thread_;  // started by the first post()
};

}  // namespace ombrix::fw
