/*
 * Feeds one thread from a queue guarded by a mutex, which is released while a job runs so that
 * posting need not wait for it. A job that throws is logged and the next one follows.
 */
#include "framework/serial_worker.hpp"

#include <pthread.h>

#include <exception>

#include "base/log.hpp"

namespace ombrix::fw {

SerialWorker::SerialWorker(const std::string& name) : name_(name.substr(0, 15)) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(m_);
    closing_ = true;
  }
  cv_.notify_one();
  // Without any post there is no thread to join.
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { loop(); });
      pthread_setname_np(thread_.native_handle(), name_.c_str());
    }
  }
  cv_.notify_one();
}

void SerialWorker::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      // An empty queue after the wait means closing_ is set; checking the queue instead of
      // closing_ lets the remaining jobs run first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      log::error("ombrix::framework::serial_worker", "job failed: {}", e.what());
    } catch (...) {
      log::error("ombrix::framework::serial_worker", "job failed");
    }
  }
}

}  // namespace ombrix::fw
