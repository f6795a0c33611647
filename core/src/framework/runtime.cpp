#include "framework/runtime.hpp"

#include <pthread.h>

#include <algorithm>

#include "base/log.hpp"

namespace ombrix::fw {

ThreadPool::ThreadPool(std::string name, unsigned threads)
    : name_(std::move(name)), max_threads_(std::max(1u, threads)) {}

ThreadPool::~ThreadPool() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(m_);
    stopping_ = true;
    threads.swap(threads_);
  }
  for (auto& t : threads) t.request_stop();
  cv_.notify_all();
  // The threads join here; queued jobs that never started are dropped.
}

void ThreadPool::start_thread() {
  threads_.emplace_back([this](std::stop_token st) { loop(st); });
  std::string tname = (name_ + "-" + std::to_string(threads_.size() - 1)).substr(0, 15);
  pthread_setname_np(threads_.back().native_handle(), tname.c_str());
}

void ThreadPool::post(std::function<void(std::stop_token)> job) {
  {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
    if (!stopping_ && jobs_.size() > idle_ && threads_.size() < max_threads_) start_thread();
  }
  cv_.notify_one();
}

void ThreadPool::loop(std::stop_token st) {
  for (;;) {
    std::function<void(std::stop_token)> job;
    {
      std::unique_lock lock(m_);
      ++idle_;
      const bool got = cv_.wait(lock, st, [&] { return !jobs_.empty(); });
      --idle_;
      if (!got) return;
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
