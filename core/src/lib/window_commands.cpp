/*
 * Implements the page's window and paste commands. Each handler that takes arguments reads them
 * before touching a window, then calls the host and puts a fixed prefix before the host's error;
 * success answers null. Most act on "main", but content protection also covers the dashboard, and
 * the height applies to the window that made the call. All are marked quick, so the dispatcher
 * runs them directly and they should not block. Pasting goes through send_paste, which takes its
 * key sender as a parameter and so does not depend on the app.
 */
#include "lib/window_commands.hpp"

#include <algorithm>
#include <limits>

#include "base/log.hpp"
#include "base/result.hpp"
#include "framework/args.hpp"
#include "platform/services.hpp"

namespace ombrix {
namespace {

constexpr std::string_view kMain = "main";
constexpr std::string_view kDashboard = "dashboard";
constexpr double kWindowWidth = 600;  // logical pixels, whatever the height

// std::unexpected converts to any Result with a string error, so the same helper serves the
// commands and send_paste.
std::unexpected<std::string> fail(std::string_view prefix, const std::string& cause) {
  return std::unexpected(std::string(prefix) + cause);
}

CommandResult set_always_on_top(CommandContext& ctx) {
  auto enabled = args::required<bool>(ctx.call, "enabled", args::as_bool);
  if (!enabled) return std::unexpected(enabled.error());
  fw::Host& host = ctx.app.host();
  if (!host.has_window(kMain)) return std::unexpected(std::string("Main window not found"));
  if (auto r = host.set_always_on_top(kMain, *enabled); !r) return fail("Failed to set always on top: ", r.error());
  return nullptr;
}

CommandResult set_content_protected(CommandContext& ctx) {
  auto enabled = args::required<bool>(ctx.call, "enabled", args::as_bool);
  if (!enabled) return std::unexpected(enabled.error());
  fw::Host& host = ctx.app.host();
  // The overlay first; its failure leaves the dashboard as it was.
  for (std::string_view label : {kMain, kDashboard}) {
    // A missing window is skipped, so with neither open the command succeeds without doing
    // anything. If the dashboard's call fails, the overlay keeps its new setting.
    if (!host.has_window(label)) continue;
    if (auto r = host.set_content_protected(label, *enabled); !r)
      return fail("Failed to set content protected: ", r.error());
  }
  return nullptr;
}

CommandResult set_app_icon_visibility(CommandContext& ctx) {
  auto visible = args::required<bool>(ctx.call, "visible", args::as_bool);
  if (!visible) return std::unexpected(visible.error());
  fw::Host& host = ctx.app.host();
  // Unlike the other commands bound to "main", a missing window is logged and answered as success.
  if (!host.has_window(kMain)) {
    log::line("Main window not found on Windows");
    return nullptr;
  }
  // The page says whether the icon is visible, the host whether to skip the taskbar, hence the
  // negation.
  if (auto r = host.set_skip_taskbar(kMain, !*visible); !r)
    return fail("Failed to set taskbar visibility: ", r.error());
  return nullptr;
}

// Coordinates grow to the right and downwards, so "up" and "left" subtract. A negative step moves
// the opposite way: "up" with -10 goes down by 10.
CommandResult move_window(CommandContext& ctx) {
  auto direction = args::required<std::string>(ctx.call, "direction", args::as_string);
  if (!direction) return std::unexpected(direction.error());
  auto step = args::required<std::int32_t>(ctx.call, "step", args::as_i32);
  if (!step) return std::unexpected(step.error());

  fw::Host& host = ctx.app.host();
  if (!host.has_window(kMain)) return std::unexpected(std::string("Main window not found"));
  auto pos = host.outer_position(kMain);
  if (!pos) return fail("Failed to get window position: ", pos.error());

  // Far moves stop at the edge of the coordinate range instead of wrapping around.
  const std::int64_t s = *step;
  // Starts as the current position, so the axis that is not moved keeps its value. At y =
  // -2147483640, "up" by 20 gives -2147483660 in 64 bits, which saturate holds at -2147483648.
  fw::PhysicalPosition to = *pos;
  if (*direction == "up")
    to.y = saturate(std::int64_t{pos->y} - s);
  else if (*direction == "down")
    to.y = saturate(std::int64_t{pos->y} + s);
  else if (*direction == "left")
    to.x = saturate(std::int64_t{pos->x} - s);
  else if (*direction == "right")
    to.x = saturate(std::int64_t{pos->x} + s);
  else
    return std::unexpected("Invalid direction: " + *direction);

  if (auto r = host.set_position(kMain, to); !r) return fail("Failed to set window position: ", r.error());
  return nullptr;
}

CommandResult set_window_height(CommandContext& ctx) {
  auto height = args::required<std::uint32_t>(ctx.call, "height", args::as_u32);
  if (!height) return std::unexpected(height.error());
  // Both dimensions are set together, so each call also brings the width back to 600.
  if (auto r = ctx.app.host().set_size(ctx.window(), kWindowWidth, static_cast<double>(*height)); !r)
    return fail("Failed to resize window: ", r.error());
  return nullptr;
}

CommandResult simulate_paste(CommandContext& ctx) {
  // The sender is passed on still wrapped in its Result; send_paste reports it when none could be
  // made.
  if (auto r = send_paste(ctx.app.state<platform::Services>().key_sender()); !r) return std::unexpected(r.error());
  return nullptr;
}

constexpr CommandSpec kCommands[] = {
    {"set_always_on_top", RunsOn::quick, set_always_on_top},
    {"set_content_protected", RunsOn::quick, set_content_protected},
    {"set_app_icon_visibility", RunsOn::quick, set_app_icon_visibility},
    {"move_window", RunsOn::quick, move_window},
    {"set_window_height", RunsOn::quick, set_window_height},
    {"simulate_paste", RunsOn::quick, simulate_paste},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const CommandSpec> window_commands() { return kCommands; }

// Clamped while still 64 bits wide, because a cast first would already have lost the high bits:
// 3,000,000,000 becomes 2,147,483,647.
std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

Result<> send_paste(Result<std::unique_ptr<platform::KeySender>> sender) {
  if (!sender) return fail("Failed to start keyboard simulator: ", sender.error());
  // The simulator lets go of Ctrl when it goes out of scope, should a step fail.
  platform::KeyboardSimulator keyboard(std::move(*sender));
  using platform::Key;
  // The plus gives the three lambdas one common function pointer type, which the braced list
  // needs. They run in order and the first failure returns: if the V click fails, the release step
  // is not reached and the simulator's destructor lets go of Ctrl.
  for (auto step : {+[](platform::KeyboardSimulator& k) { return k.press(Key::control()); },
                    +[](platform::KeyboardSimulator& k) { return k.click(Key::of(U'v')); },
                    +[](platform::KeyboardSimulator& k) { return k.release(Key::control()); }})
    if (auto r = step(keyboard); !r) return fail("Keyboard simulator failed: ", r.error());
  return {};
}

}  // namespace ombrix
