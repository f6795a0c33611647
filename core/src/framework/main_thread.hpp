#pragma once
// Runs a function on the main thread (where every window call belongs) from
// another thread and waits for its result.
#include <condition_variable>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/result.hpp"
#include "framework/host.hpp"

namespace ombrix::fw {

// A window call made off the main thread is a fault of its caller: every host
// stops the program here with the call's name (the GTK host in debug builds).
[[noreturn]] void stop_off_main_thread(std::string_view what);

// `fn` runs on the main thread, in order with other posted work; the caller
// waits for it. When `stop` is requested first (the runtime shuts down and the
// loop may never come round), the caller stops waiting and `fn` will not run.
// Never call this from the main thread itself: it would wait for itself.
template <class F>
auto call_on_main(Host& host, std::stop_token stop, F fn)
    -> Result<std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate, std::invoke_result_t<F&>>> {
  using R = std::invoke_result_t<F&>;
  using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  struct Slot {
    std::mutex m;
    std::condition_variable_any cv;
    bool abandoned = false;
    std::optional<Value> value;
    std::exception_ptr failure;
  };
  auto slot = std::make_shared<Slot>();
  // `fn` may refer to the caller's locals: it runs under the slot's lock, so the
  // caller cannot give up waiting half way through it.
  host.post([slot, &fn] {
    std::lock_guard lock(slot->m);
    if (slot->abandoned) return;
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        slot->value.emplace();
      } else {
        slot->value.emplace(fn());
      }
    } catch (...) {
      slot->failure = std::current_exception();
    }
    slot->cv.notify_all();
  });
  std::unique_lock lock(slot->m);
  if (!slot->cv.wait(lock, stop, [&] { return slot->value.has_value() || slot->failure; })) {
    slot->abandoned = true;
    return std::unexpected(std::string("the application is shutting down"));
  }
  if (slot->failure) std::rethrow_exception(slot->failure);
  return std::move(*slot->value);
}

}  // namespace ombrix::fw
