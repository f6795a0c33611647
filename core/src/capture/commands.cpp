#include "capture/commands.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>

#include <fmt/format.h>

#include "base/result.hpp"
#include "capture/capture_state.hpp"
#include "capture/png.hpp"
#include "capture/screenshot.hpp"
#include "capture/selection.hpp"
#include "capture/selection_windows.hpp"
#include "framework/args.hpp"
#include "framework/main_thread.hpp"
#include "platform/services.hpp"

namespace ombrix::capture {
namespace {

using namespace std::chrono_literals;
constexpr auto kWindowPause = 100ms;

platform::ScreenGrab& screen_grab(fw::App& app) { return *app.state<platform::Services>().screen; }

// Where the calling window is: its frame, else its monitor, else nothing (all zeros).
WindowRect calling_window_rect(fw::Host& host, const std::string& label) {
  std::optional<fw::Monitor> monitor;
  if (auto current = host.current_monitor(label); current && *current)
    monitor = **current;
  else if (auto primary = host.primary_monitor(); primary && *primary)
    monitor = **primary;
  auto pos = host.outer_position(label);
  auto size = host.outer_size(label);
  if (pos && size) return window_rect(pos->x, pos->y, size->width, size->height);
  if (monitor) return window_rect(monitor->position.x, monitor->position.y, monitor->size.width, monitor->size.height);
  return {};
}

std::string describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Lends the encoder the blocking pool's free threads. A piece of work that
// no thread takes in time is done by the encoder itself, so the encoder never
// waits for the pool.
Helper blocking_helper(fw::Runtime& runtime) {
  return [&runtime](std::function<void()> work) { (void)runtime.spawn_blocking(std::move(work)); };
}

CommandResult capture_to_base64(CommandContext& ctx) {
  fw::Host& host = ctx.app.host();
  auto rect = fw::call_on_main(host, ctx.stop, [&] { return calling_window_rect(host, ctx.window()); });
  if (!rect) return std::unexpected(rect.error());
  platform::ScreenGrab& grab = screen_grab(ctx.app);
  fw::Runtime& runtime = ctx.app.runtime();
  auto job = runtime.spawn_blocking(
      [&grab, &runtime, r = *rect] { return capture_monitor_to_base64(grab, r, blocking_helper(runtime)); });
  try {
    auto text = job.get();
    if (!text) return std::unexpected(text.error());
    return Json(std::move(*text));
  } catch (...) {
    return std::unexpected("Task panicked: " + describe(std::current_exception()));
  }
}

// Where the selection window of grabbed monitor `i` goes, in logical units.
fw::WindowDef placed_selection_window(std::size_t i, const platform::ScreenMonitor& grabbed,
                                      const std::vector<fw::Monitor>& layout) {
  if (i < layout.size()) {
    const fw::Monitor& m = layout[i];
    const double s = m.scale_factor;
    return selection_window_def(i, m.position.x / s, m.position.y / s, m.size.width / s, m.size.height / s);
  }
  return selection_window_def(i, grabbed.position.x, grabbed.position.y, grabbed.size.width, grabbed.size.height);
}

// Whether a cancel or another start received after the start `received` has
// taken the selection over.
bool overtaken(const SelectionCalls& calls, std::uint64_t received) {
  return calls.last_cancel.load() > received || calls.last_start.load() > received;
}

// Takes back what an overtaken start opened and stored, without an event: the
// call that overtook it speaks to the pages. Main thread.
void withdraw(fw::App& app) {
  CaptureState& state = app.state<CaptureState>();
  destroy_selection_windows(app.host());
  state.captured_images->lock_even_if_poisoned()->clear();
  state.overlay_active->store(false);
}

void note_start(SelectionCalls& calls, std::uint64_t received) {
  std::uint64_t seen = calls.last_start.load();
  while (seen < received && !calls.last_start.compare_exchange_weak(seen, received)) {}
}

CommandResult start_screen_capture(CommandContext& ctx) {
  fw::App& app = ctx.app;
  fw::Host& host = app.host();
  CaptureState& state = app.state<CaptureState>();
  SelectionCalls& calls = *state.calls;
  auto on_main = [&](auto fn) { return fw::call_on_main(host, ctx.stop, std::move(fn)); };

  // Starts run one at a time; of several sent together the last one opens
  // the selection and the others give way as soon as they see it.
  note_start(calls, ctx.received);
  std::lock_guard starting(calls.starting);
  if (overtaken(calls, ctx.received)) return nullptr;

  auto monitors = screen_grab(app).monitors();
  if (!monitors) return std::unexpected("Failed to get monitors: " + monitors.error());
  if (monitors->empty()) return std::unexpected(std::string("No monitors found"));

  auto layout = on_main([&] { return host.available_monitors(); });
  if (!layout) return std::unexpected(layout.error());
  if (!*layout) return std::unexpected("Failed to get monitor layout: " + layout->error());
  const std::vector<fw::Monitor>& screens = **layout;
  if (screens.size() != monitors->size())
    std::fprintf(stderr,
                 "Monitor count mismatch between capture (%zu) and layout (%zu); falling back to capture dimensions\n",
                 monitors->size(), screens.size());

  if (state.overlay_active->load())
    if (auto r = on_main([&] { close_overlay_window(app); }); !r) return std::unexpected(r.error());
  state.overlay_active->store(true);

  // Every monitor is grabbed before any selection window shows: X11 cannot
  // keep our own windows out of a grab.
  CapturedImages grabs;
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    auto image = screen_grab(app).grab((*monitors)[i]);
    if (!image) {
      state.overlay_active->store(false);
      return std::unexpected(fmt::format("Failed to capture monitor {}: {}", i, image.error()));
    }
    grabs.emplace(i, std::move(*image));
  }

  // From here every step that changes the selection first looks, on the main
  // thread where cancels run, whether a later call took it over.
  auto withdrawn = on_main([&] {
    if (overtaken(calls, ctx.received)) {
      withdraw(app);
      return true;
    }
    *state.captured_images->lock_even_if_poisoned() = std::move(grabs);
    destroy_selection_windows(host);
    return false;
  });
  if (!withdrawn) return std::unexpected(withdrawn.error());
  if (*withdrawn) return nullptr;

  for (std::size_t i = 0; i < monitors->size(); ++i) {
    fw::WindowDef def = placed_selection_window(i, (*monitors)[i], screens);
    auto built = on_main([&]() -> std::optional<Result<>> {
      if (overtaken(calls, ctx.received)) {
        withdraw(app);
        return std::nullopt;
      }
      return host.create_window(def);
    });
    if (!built) return std::unexpected(built.error());
    if (!*built) return nullptr;
    if (!**built) {
      state.overlay_active->store(false);
      return std::unexpected(fmt::format("Failed to create overlay window {}: {}", i, (*built)->error()));
    }
    if (!fw::sleep_for(ctx.stop, kWindowPause)) return std::unexpected(std::string("the application is shutting down"));
    const bool primary = (*monitors)[i].primary;
    auto shown = on_main([&] {
      if (overtaken(calls, ctx.received)) {
        withdraw(app);
        return false;
      }
      (void)host.show(def.label);
      (void)host.set_always_on_top(def.label, true);
      if (primary) {
        (void)host.set_focus(def.label);
        (void)host.request_user_attention(def.label);
      }
      return true;
    });
    if (!shown) return std::unexpected(shown.error());
    if (!*shown) return nullptr;
  }
  if (!fw::sleep_for(ctx.stop, kWindowPause)) return std::unexpected(std::string("the application is shutting down"));

  auto primary = std::ranges::find_if(*monitors, &platform::ScreenMonitor::primary);
  (void)on_main([&] {
    if (overtaken(calls, ctx.received)) return withdraw(app);
    if (primary == monitors->end()) return;
    auto label = selection_window_label(static_cast<std::uint64_t>(primary - monitors->begin()));
    if (host.has_window(label)) (void)host.set_focus(label);
  });
  return nullptr;
}

CommandResult capture_selected_area(CommandContext& ctx) {
  auto coords = args::required<SelectionCoords>(ctx.call, "coords", read_selection_coords);
  if (!coords) return std::unexpected(coords.error());
  auto index = args::required<std::uint64_t>(ctx.call, "monitorIndex", args::as_u64);
  if (!index) return std::unexpected(index.error());

  fw::App& app = ctx.app;
  CaptureState& state = app.state<CaptureState>();
  std::string text;
  {
    auto images = state.captured_images->lock_even_if_poisoned();
    auto found = images->find(*index);
    if (found == images->end()) {
      state.overlay_active->store(false);
      return std::unexpected(fmt::format("No captured image found for monitor {}", *index));
    }
    // An area the page could not have meant is refused before the grab is
    // used up, so the user can drag again on the same selection.
    if (coords->width == 0 || coords->height == 0) return std::unexpected(std::string("Invalid selection dimensions"));
    const platform::RgbaImage& whole = found->second;
    if (coords->x >= whole.width || coords->y >= whole.height)
      return std::unexpected(fmt::format("Invalid selection dimensions: the area starts outside monitor {} ({}x{})",
                                         *index, whole.width, whole.height));
    auto node = images->extract(found);
    state.overlay_active->store(false);
    const platform::RgbaImage& image = node.mapped();
    auto area = crop(image, clamp_to_image(*coords, image.width, image.height));
    auto encoded = encode_png_base64(area, blocking_helper(app.runtime()));
    if (!encoded) return std::unexpected("Failed to encode to PNG: " + encoded.error());
    text = std::move(*encoded);
    images->clear();
  }
  fw::Host& host = app.host();
  if (auto r = fw::call_on_main(host, ctx.stop, [&] { destroy_selection_windows(host); }); !r)
    return std::unexpected(r.error());
  app.emit("captured-selection", text);
  state.overlay_active->store(false);
  return Json(std::move(text));
}

CommandResult close_overlay_window_command(CommandContext& ctx) {
  // A start received before this cancel and still running gives way to it.
  ctx.app.state<CaptureState>().calls->last_cancel.store(ctx.received);
  close_overlay_window(ctx.app);
  return nullptr;
}

constexpr CommandSpec kCommands[] = {
    {"capture_to_base64", RunsOn::own_thread, capture_to_base64},
    {"start_screen_capture", RunsOn::own_thread, start_screen_capture},
    {"capture_selected_area", RunsOn::own_thread, capture_selected_area},
    {"close_overlay_window", RunsOn::quick, close_overlay_window_command},
};

}  // namespace

std::span<const CommandSpec> capture_commands() { return kCommands; }

void close_overlay_window(fw::App& app) {
  CaptureState& state = app.state<CaptureState>();
  destroy_selection_windows(app.host());
  state.captured_images->lock_even_if_poisoned()->clear();
  state.overlay_active->store(false);
  app.emit_via("main", "capture-closed", nullptr);
}

void end_selections_when_monitors_change(fw::App& app) {
  app.host().on_monitors_changed([&app] {
    if (app.state<CaptureState>().overlay_active->load()) close_overlay_window(app);
  });
}

}  // namespace ombrix::capture
