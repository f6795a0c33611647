#pragma once
// The start-at-log-in extension: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<app_name>.desktop) that starts our own
// executable with no arguments.
//
//   "plugin:autostart|enable"     -> null (writes the entry atomically)
//   "plugin:autostart|disable"    -> null (removes it; no entry is fine)
//   "plugin:autostart|is_enabled" -> whether the entry exists
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/app.hpp"

namespace ombrix::ext::autostart {

struct AutostartConfig {
  std::string app_name;       // the entry's name and file name: "Ombrix"
  std::filesystem::path exe;  // absolute path of the program to start
};

// The running program's absolute path, read from /proc/self/exe.
Result<std::filesystem::path> current_exe();

// Where the entry lives: $XDG_CONFIG_HOME (or ~/.config when that is unset or
// not absolute) / "autostart" / "<app_name>.desktop".
std::filesystem::path entry_path(std::string_view app_name);

Result<> enable(const AutostartConfig& config);
Result<> disable(const AutostartConfig& config);
Result<bool> is_enabled(const AutostartConfig& config);

// Adds the three operations. Fails, adding nothing, when the name cannot be a
// file name or the program path is not absolute.
Result<> register_autostart(fw::App& app, AutostartConfig config);

}  // namespace ombrix::ext::autostart
