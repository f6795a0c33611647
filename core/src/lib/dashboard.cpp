/*
 * Opens, shows and hides the single dashboard window, which the host looks up by its label.
 * Opening creates the window when the host has none and otherwise reuses it; both paths end in the
 * same show-then-focus step. The page commands are thin wrappers that turn a failed result into a
 * rejection and success into null.
 */
#include "lib/dashboard.hpp"

#include "base/result.hpp"

namespace ombrix {
namespace {

std::unexpected<std::string> fail(std::string_view prefix, const std::string& cause) {
  return std::unexpected(std::string(prefix) + cause);
}

// Focus is tried only after the window is shown; the two prefixes let the caller's message say
// which step failed and on which path.
Result<> show_and_focus(fw::Host& host, std::string_view show_failed, std::string_view focus_failed) {
  if (auto r = host.show(kDashboardLabel); !r) return fail(show_failed, r.error());
  if (auto r = host.set_focus(kDashboardLabel); !r) return fail(focus_failed, r.error());
  return {};
}

CommandResult open_dashboard_command(CommandContext& ctx) {
  if (auto r = show_or_create_dashboard(ctx.app); !r) return std::unexpected(r.error());
  return nullptr;
}

CommandResult toggle_dashboard_command(CommandContext& ctx) {
  if (auto r = toggle_dashboard(ctx.app); !r) return std::unexpected(r.error());
  return nullptr;
}

constexpr CommandSpec kCommands[] = {
    {"open_dashboard", RunsOn::quick, open_dashboard_command},
    {"toggle_dashboard", RunsOn::quick, toggle_dashboard_command},
};

}  // namespace

fw::WindowDef dashboard_window_def() {
  fw::WindowDef w;
  w.label = std::string(kDashboardLabel);
  w.url = "/chats";
  w.title = "Ombrix - Dashboard";
  w.decorations = true;
  w.center = true;
  w.width = 800;
  w.height = 600;
  // The minimum equals the starting size, so the window can grow from 800 by 600 but not shrink
  // below it.
  w.min_width = 800;
  w.min_height = 600;
  // Created hidden; show_or_create_dashboard reveals it as a separate step, with its own error
  // text.
  w.visible = false;
  w.content_protected = true;
  w.close_hides = true;  // a close request hides it; the page keeps its state
  return w;
}

Result<> create_dashboard_window(fw::App& app) { return app.host().create_window(dashboard_window_def()); }

Result<> show_or_create_dashboard(fw::App& app) {
  fw::Host& host = app.host();
  if (host.has_window(kDashboardLabel))
    return show_and_focus(host, "Failed to show dashboard window: ", "Failed to focus dashboard window: ");
  if (auto r = create_dashboard_window(app); !r) return fail("Failed to create dashboard window: ", r.error());
  return show_and_focus(host, "Failed to show new dashboard window: ", "Failed to focus new dashboard window: ");
}

Result<> toggle_dashboard(fw::App& app) {
  fw::Host& host = app.host();
  // A window that does not exist counts as hidden, so the first toggle creates and shows it.
  if (!host.has_window(kDashboardLabel)) return show_or_create_dashboard(app);
  auto visible = host.is_visible(kDashboardLabel);
  // This tests whether the query failed; the visibility itself is *visible below.
  if (!visible) return fail("Failed to check dashboard visibility: ", visible.error());
  if (*visible) {
    if (auto r = host.hide(kDashboardLabel); !r) return fail("Failed to hide dashboard window: ", r.error());
    return {};
  }
  return show_and_focus(host, "Failed to show dashboard window: ", "Failed to focus dashboard window: ");
}

std::span<const CommandSpec> dashboard_commands() { return kCommands; }

}  // namespace ombrix
