#pragma once
// The set-up step: runs once on the main thread when the loop is ready and
// "main" exists. Places the overlay, makes the dashboard, adds the extensions
// that need the running application.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "context/context.hpp"
#include "framework/app.hpp"
#include "framework/window_def.hpp"
#include "platform/services.hpp"

namespace ombrix {

struct SetupConfig {
  std::string app_name;               // names the start-at-log-in entry
  Result<std::filesystem::path> exe;  // the program that entry starts
  // The desktop's key grabs for global shortcuts (tests put a fake here).
  platform::HotkeyBackendFactory hotkeys;
};

// The package name and the running executable; the desktop's key grabs.
SetupConfig setup_config(const AppContext& context, const platform::Services& services);

// Top centre of the primary monitor, 54 physical pixels down: every number in
// physical pixels, the monitor's origin added (X11 screens need not start at 0,0).
fw::PhysicalPosition overlay_position(const fw::Monitor& primary, fw::PhysicalSize outer);

// The overlay: "main", else "ombrix", else the first window there is.
std::optional<std::string> overlay_label(const fw::Host& host);

// Fails with the text the program must end with (exit code 101).
Result<> setup_app(fw::App& app, const SetupConfig& config);

}  // namespace ombrix
