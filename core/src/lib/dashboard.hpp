#pragma once
// The dashboard: an ordinary window made once, hidden at start, shown and
// hidden on request. Closing it only hides it, so its page lives for the run.
#include <expected>
#include <span>
#include <string>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/window_def.hpp"

namespace ombrix {

inline constexpr std::string_view kDashboardLabel = "dashboard";

fw::WindowDef dashboard_window_def();

// Builds the window hidden; the framework's error when it cannot.
Result<> create_dashboard_window(fw::App& app);

// Shows and focuses the dashboard, creating it first when it is missing.
Result<> show_or_create_dashboard(fw::App& app);

// Hides a shown dashboard; shows and focuses a hidden or missing one.
Result<> toggle_dashboard(fw::App& app);

// open_dashboard, toggle_dashboard
std::span<const CommandSpec> dashboard_commands();

}  // namespace ombrix
