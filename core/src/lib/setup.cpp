/*
 * Finishes the start once the windows exist: it places the overlay, prepares the hidden dashboard,
 * registers the start-at-log-in entry and the global shortcuts, and opens the shortcut
 * bookkeeping. The steps differ in weight. A failure to place the overlay or to register the
 * shortcuts is returned and ends the program, while a failed dashboard or log-in entry is only
 * logged. The position arithmetic is kept apart from the host calls, as a function of monitor and
 * window size alone.
 */
#include "lib/setup.hpp"

#include <algorithm>
#include <limits>

#include "base/log.hpp"
#include "base/result.hpp"
#include "extensions/autostart/autostart.hpp"
#include "extensions/global_shortcut/global_shortcut.hpp"
#include "lib/dashboard.hpp"
#include "shortcuts/handler.hpp"
#include "shortcuts/shortcut_state.hpp"

namespace ombrix {
namespace {

constexpr std::int32_t kOverlayTop = 54;  // physical pixels, whatever the scale

Result<> place_overlay(fw::Host& host) {
  auto label = overlay_label(host);
  if (!label) return std::unexpected(std::string("No window found"));
  auto monitor = host.primary_monitor();
  // Two levels: the Result says whether the query worked, the optional inside it whether there is
  // a primary monitor.
  if (!monitor) return std::unexpected(monitor.error());
  if (!*monitor) return {};  // nothing to centre on: the system's placement stays
  auto outer = host.outer_size(*label);
  if (!outer) return std::unexpected(outer.error());
  return host.set_position(*label, overlay_position(**monitor, *outer));
}

// A failure is only logged, since show_or_create_dashboard tries again when the window is wanted.
void precreate_dashboard(fw::App& app) {
  if (app.host().has_window(kDashboardLabel)) return;
  if (auto r = create_dashboard_window(app); !r)
    log::line("Failed to pre-create dashboard window on startup: {}", r.error());
}

void add_autostart(fw::App& app, const SetupConfig& config) {
  // An unknown executable path puts its own error into `added`, so one log line covers both that
  // and a failed registration.
  auto added = config.exe ? ext::autostart::register_autostart(app, {config.app_name, *config.exe})
                          : std::unexpected(config.exe.error());
  if (!added) log::line("Failed to initialize autostart plugin: {}", added.error());
}

Result<> add_global_shortcuts(fw::App& app, const SetupConfig& config) {
  // An empty factory means the desktop offers no key grabs, which setup_app treats as a failure of
  // the whole step.
  if (!config.hotkeys) return std::unexpected(std::string("no key grabs for this desktop"));
  auto handler = [](fw::App& a, const ext::global_shortcut::ShortcutEvent& e) {
    shortcuts::handle_global_shortcut(a, e, show_or_create_dashboard);
  };
  return ext::global_shortcut::register_global_shortcut(app, handler, config.hotkeys);
}

// A poisoned mutex does not stop the start: the lock is taken anyway, the fact is logged, and the
// lock is released on return.
void init_shortcut_bookkeeping(fw::App& app) {
  bool poisoned = false;
  auto lock = app.state<shortcuts::RegisteredShortcuts>().shortcuts.lock_even_if_poisoned(&poisoned);
  if (poisoned) log::line("Mutex poisoned in setup, recovering...");
  log::line("Global shortcuts state initialized, waiting for frontend config");
}

}  // namespace

SetupConfig setup_config(const AppContext& context, const platform::Services& services) {
  return {context.package.name, ext::autostart::current_exe(), services.hotkeys};
}

// Widened to 64 bits before subtracting and adding, so neither step can wrap; the result is
// clamped at the end. A 1920-wide monitor at (1280, 0) and a 600-wide overlay give x = (1920 -
// 600) / 2 + 1280 = 1940 and y = 54. With a 500-wide monitor the offset is -50, so the overlay
// sticks out equally on both sides.
fw::PhysicalPosition overlay_position(const fw::Monitor& primary, fw::PhysicalSize outer) {
  auto clamp32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  // Integer division truncates toward zero: a monitor narrower than the bar gives a negative x.
  std::int64_t x = (std::int64_t{primary.size.width} - std::int64_t{outer.width}) / 2;
  return {clamp32(x + primary.position.x), clamp32(std::int64_t{kOverlayTop} + primary.position.y)};
}

std::optional<std::string> overlay_label(const fw::Host& host) {
  for (std::string_view label : {"main", "ombrix"})
    if (host.has_window(label)) return std::string(label);
  auto labels = host.window_labels();
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

// Stops at the first returned error and undoes nothing: when the shortcuts fail, the overlay is
// already placed and the dashboard may exist.
Result<> setup_app(fw::App& app, const SetupConfig& config) {
  if (auto r = place_overlay(app.host()); !r) return std::unexpected("Failed to setup main window: " + r.error());
  precreate_dashboard(app);
  add_autostart(app, config);
  if (auto r = add_global_shortcuts(app, config); !r)
    return std::unexpected("Failed to initialize global shortcut plugin: " + r.error());
  init_shortcut_bookkeeping(app);
  return {};
}

}  // namespace ombrix
