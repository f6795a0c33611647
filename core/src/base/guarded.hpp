#pragma once
// A value under its own mutex. When an exception escapes while the lock is
// held, the value is marked poisoned: later lockers learn that its holder
// failed and decide themselves whether to carry on with the contents.
#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace ombrix {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  class Lock {
   public:
    Lock(Guarded& g) : g_(&g), lock_(g.m_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&&) = default;
    ~Lock() {
      if (g_ && std::uncaught_exceptions() > exceptions_) g_->poisoned_ = true;
    }
    T& operator*() { return g_->value_; }
    T* operator->() { return &g_->value_; }

   private:
    Guarded* g_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // The lock, or an error when the value is poisoned.
  Result<Lock> lock() {
    Lock l(*this);
    if (poisoned_) return std::unexpected(std::string("poisoned lock: another task failed inside a guarded section"));
    return l;
  }
  // The lock whatever happened before (the contents as they were left).
  Lock lock_even_if_poisoned(bool* was_poisoned = nullptr) {
    Lock l(*this);
    if (was_poisoned) *was_poisoned = poisoned_;
    return l;
  }
  bool poisoned() const { return poisoned_; }

 private:
  std::mutex m_;
  T value_{};
  std::atomic<bool> poisoned_{false};
};

}  // namespace ombrix
