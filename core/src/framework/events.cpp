/*
 * Keeps two separate listener tables under one mutex: native handlers by id, and window labels by
 * event name. Native handlers are called from here, while for pages the bus only reports which
 * windows to reach and leaves the sending to the caller. Both paths copy what they need under the
 * lock and work on the copy after it is released.
 */
#include "framework/events.hpp"

namespace ombrix::fw {

ListenerId EventBus::listen(std::string event, NativeHandler handler) {
  std::lock_guard lock(m_);
  ListenerId id = next_++;
  native_.emplace(id, Native{std::move(event), std::make_shared<NativeHandler>(std::move(handler))});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(m_);
  native_.erase(id);
}

// The shared pointers keep a handler alive even if it is removed during the calls, so one that was
// just unlistened may still run once.
void EventBus::call_native(const std::string& event, const Json& payload) const {
  std::vector<std::shared_ptr<NativeHandler>> targets;
  {
    std::lock_guard lock(m_);
    for (const auto& [id, n] : native_)
      if (n.event == event) targets.push_back(n.handler);
  }
  // Outside the lock: a handler may add or remove listeners.
  for (const auto& h : targets) (*h)(payload);
}

std::size_t EventBus::native_count(const std::string& event) const {
  std::lock_guard lock(m_);
  std::size_t n = 0;
  for (const auto& [id, native] : native_)
    if (native.event == event) ++n;
  return n;
}

void EventBus::page_listen(const std::string& window, const std::string& event) {
  std::lock_guard lock(m_);
  pages_[event].insert(window);
}

// One unlisten ends the event for the whole window, however often it listened.
void EventBus::page_unlisten(const std::string& window, const std::string& event) {
  std::lock_guard lock(m_);
  if (auto it = pages_.find(event); it != pages_.end()) {
    it->second.erase(window);
    if (it->second.empty()) pages_.erase(it);
  }
}

void EventBus::forget_window(const std::string& window) {
  std::lock_guard lock(m_);
  for (auto it = pages_.begin(); it != pages_.end();) {
    it->second.erase(window);
    // Erasing invalidates the iterator, so the next position comes from erase itself; this is why
    // the loop header does not advance.
    it = it->second.empty() ? pages_.erase(it) : std::next(it);
  }
}

std::vector<std::string> EventBus::page_targets(const std::string& event) const {
  std::lock_guard lock(m_);
  auto it = pages_.find(event);
  if (it == pages_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

}  // namespace ombrix::fw
