#include "shortcuts/move_window.hpp"

#include <algorithm>
#include <limits>

#include "base/log.hpp"
#include "shortcuts/registration.hpp"
#include "shortcuts/shortcut_state.hpp"

namespace ombrix::shortcuts {
namespace {

auto lock_moves(fw::App& app) { return app.state<MoveWindowState>().active_moves.lock_even_if_poisoned(); }

std::int32_t saturated(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool key_still_held(fw::App& app, const fw::Shortcut& key) {
  auto* shortcuts = registrar(app);
  return shortcuts && shortcuts->still_held(key);
}

// Forgets the move in `direction` when it is still the one `flag` belongs to.
void forget_move(fw::App& app, const std::string& direction, const StopFlag& flag) {
  auto moves = lock_moves(app);
  if (auto it = moves->find(direction); it != moves->end() && it->second == flag) moves->erase(it);
}

// One pass of a held move; the next one follows 16 ms after this one ends.
void move_pass(fw::App& app, std::string direction, fw::Shortcut key, StopFlag flag) {
  if (flag->load()) return;
  if (!key_still_held(app, key)) {
    log::line("Stopped moving {}: the key is no longer held", direction);
    flag->store(true);
    forget_move(app, direction, flag);
    return;
  }
  move_main_window(app, direction);
  app.host().post_after(kMovePeriod, [&app, direction = std::move(direction), key, flag = std::move(flag)]() mutable {
    move_pass(app, std::move(direction), key, std::move(flag));
  });
}

}  // namespace

void move_main_window(fw::App& app, const std::string& direction) {
  fw::Host& host = app.host();
  if (!host.has_window("main")) {
    log::line("Main window not found");
    return;
  }
  auto pos = host.outer_position("main");
  if (!pos) {
    log::line("Failed to get window position: {}", pos.error());
    return;
  }
  fw::PhysicalPosition to = *pos;
  if (direction == "up")
    to.y = saturated(std::int64_t{pos->y} - kMoveStep);
  else if (direction == "down")
    to.y = saturated(std::int64_t{pos->y} + kMoveStep);
  else if (direction == "left")
    to.x = saturated(std::int64_t{pos->x} - kMoveStep);
  else if (direction == "right")
    to.x = saturated(std::int64_t{pos->x} + kMoveStep);
  else {
    log::line("Invalid direction: {}", direction);
    return;
  }
  if (auto r = host.set_position("main", to); !r) log::line("Failed to set window position: {}", r.error());
}

void start_window_move(fw::App& app, const std::string& direction, const fw::Shortcut& key) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    auto moves = lock_moves(app);
    if (moves->contains(direction)) return;  // already moving that way
    moves->emplace(direction, flag);
  }
  // The first step at once: the press says the key is down, even when its
  // release is already queued behind it (a quick tap still moves one step).
  move_main_window(app, direction);
  app.host().post_after(kMovePeriod, [&app, direction, key, flag] { move_pass(app, direction, key, flag); });
}

void stop_window_move(fw::App& app, const std::string& direction) {
  auto moves = lock_moves(app);
  if (auto it = moves->find(direction); it != moves->end()) {
    it->second->store(true);
    moves->erase(it);
  }
}

void stop_all_window_moves(fw::App& app) {
  auto moves = lock_moves(app);
  for (auto& [direction, flag] : *moves) flag->store(true);
  moves->clear();
}

}  // namespace ombrix::shortcuts
