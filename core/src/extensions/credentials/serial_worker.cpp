/*
 * Runs posted jobs on one thread, with the mutex guarding the queue and the stop flag. Jobs run
 * outside the lock, so a job may post another one.
 */
#include "extensions/credentials/serial_worker.hpp"

#include <pthread.h>

#include "framework/log.hpp"

namespace ombrix::ext::credentials {

SerialWorker::SerialWorker(const std::string& thread_name) : thread_([this] { loop(); }) {
  // Linux allows 15 characters plus the terminator and refuses a longer name outright.
  pthread_setname_np(thread_.native_handle(), thread_name.substr(0, 15).c_str());
}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void SerialWorker::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      // An exception leaving the thread function would end the whole program, so it is logged and
      // the loop goes on.
      job();
    } catch (const std::exception& e) {
      log::error("ombrix::ext::credentials", "job failed: {}", e.what());
    } catch (...) {
      log::error("ombrix::ext::credentials", "job failed");
    }
  }
}

}  // namespace ombrix::ext::credentials
