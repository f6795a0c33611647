#pragma once
// Moving the overlay while a move shortcut is held: one step of 12 physical
// pixels at once, then one every 16 ms on the main loop until the shortcut is
// released, its key is found up, or the shortcuts are updated.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/shortcut_registrar.hpp"

namespace ombrix::shortcuts {

inline constexpr std::int32_t kMoveStep = 12;  // physical pixels
inline constexpr std::chrono::milliseconds kMovePeriod{16};

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// One step of "main" in `direction` ("up", "down", "left", "right"); failures
// are logged. There is no bound: the window may leave the screen.
void move_main_window(fw::App& app, const std::string& direction);

// Starts moving "main" in `direction` unless a move that way is running.
// `key` is the held shortcut: a pass that finds its main key up ends the move
// (its release may never come).
void start_window_move(fw::App& app, const std::string& direction, const fw::Shortcut& key);

// Ends the move in `direction`, if any.
void stop_window_move(fw::App& app, const std::string& direction);

// Ends every move.
void stop_all_window_moves(fw::App& app);

}  // namespace ombrix::shortcuts
