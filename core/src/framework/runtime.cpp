#include "framework/runtime.hpp"

#include <pthread.h>

#include <algorithm>

#include "base/log.hpp"

namespace ombrix::fw {

ThreadPool::ThreadPool(std::string name, unsigned threads) : name_(std::move(name)) {
  threads = std::max(1u, threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this](std::stop_token st) { loop(st); });
    std::string tname = (name_ + "-" + std::to_string(i)).substr(0, 15);
    pthread_setname_np(threads_.back().native_handle(), tname.c_str());
  }
}

ThreadPool::~ThreadPool() {
  for (auto& t : threads_) t.request_stop();
  cv_.notify_all();
  // jthreads join here; queued jobs that never started are dropped.
}

void ThreadPool::post(std::function<void(std::stop_token)> job) {
  {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void ThreadPool::loop(std::stop_token st) {
  for (;;) {
    std::function<void(std::stop_token)> job;
    {
      std::unique_lock lock(m_);
      if (!cv_.wait(lock, st, [&] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job(st);
    } catch (const std::exception& e) {
      log::error("ombrix::framework::runtime", "task failed: {}", e.what());
    } catch (...) {
      log::error("ombrix::framework::runtime", "task failed");
    }
  }
}

bool sleep_for(std::stop_token st, std::chrono::nanoseconds d) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  return !cv.wait_for(lock, st, d, [] { return false; }) && !st.stop_requested();
}

TaskHandle Runtime::spawn_abortable(std::function<void(std::stop_token)> task) {
  TaskHandle handle;
  handle.state_ = std::make_shared<TaskHandle::State>();
  workers_.post([state = handle.state_, task = std::move(task)](std::stop_token pool) {
    std::stop_callback on_shutdown(pool, [&] { state->stop.request_stop(); });
    task(state->stop.get_token());
    state->done = true;
  });
  return handle;
}

Runtime::Runtime(unsigned workers, unsigned blocking)
    : workers_("ombrix-worker", workers ? workers : std::max(2u, std::thread::hardware_concurrency())),
      blocking_("ombrix-blocking", blocking ? blocking : 4u) {}

}  // namespace ombrix::fw
