#pragma once
// Who listens to which event: native listeners (called on the sending thread)
// and pages (per window label, set through "plugin:event|listen").
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace ombrix::fw {

using ListenerId = std::uint64_t;

// Native events the app raises for its windows, with {"label": …} as payload.
inline constexpr const char* kWindowCloseRequested = "window-close-requested";
inline constexpr const char* kWindowDestroyed = "window-destroyed";

using NativeHandler = std::function<void(const Json&)>;

class EventBus {
 public:
  ListenerId listen(std::string event, NativeHandler handler);
  void unlisten(ListenerId id);
  // Calls every native listener of `event` on the calling thread.
  void call_native(const std::string& event, const Json& payload) const;
  std::size_t native_count(const std::string& event) const;

  void page_listen(const std::string& window, const std::string& event);
  void page_unlisten(const std::string& window, const std::string& event);
  void forget_window(const std::string& window);
  std::vector<std::string> page_targets(const std::string& event) const;

 private:
  struct Native {
    std::string event;
    std::shared_ptr<NativeHandler> handler;
  };
  mutable std::mutex m_;
  ListenerId next_ = 1;
  std::map<ListenerId, Native> native_;
  std::map<std::string, std::set<std::string>> pages_;  // event -> window labels
};

// Removes a native listener when it goes out of scope.
class ScopedListener {
 public:
  ScopedListener() = default;
  ScopedListener(EventBus& bus, ListenerId id) : bus_(&bus), id_(id) {}
  ScopedListener(ScopedListener&& o) noexcept : bus_(std::exchange(o.bus_, nullptr)), id_(o.id_) {}
  ScopedListener& operator=(ScopedListener&& o) noexcept {
    if (this != &o) {
      reset();
      bus_ = std::exchange(o.bus_, nullptr);
      id_ = o.id_;
    }
    return *this;
  }
  ~ScopedListener() { reset(); }
  void reset() {
    if (bus_) bus_->unlisten(id_);
    bus_ = nullptr;
  }

 private:
  EventBus* bus_ = nullptr;
  ListenerId id_ = 0;
};

}  // namespace ombrix::fw
