#pragma once
// Managed state by type: each type registered once, before the event loop
// starts, and kept for the life of the program.
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "base/log.hpp"

namespace ombrix::fw {

class StateRegistry {
 public:
  // False when a state of this type is already registered (the first one stays).
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return states_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <class T>
  T* try_get() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // A command asking for a state that was never registered is a programming error.
  template <class T>
  T& get() const {
    if (T* p = try_get<T>()) return *p;
    log::line("state not managed: {}", typeid(T).name());
    std::abort();
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace ombrix::fw
