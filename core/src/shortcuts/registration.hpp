#pragma once
// System-wide shortcuts from the front end's configuration: registering them
// through the global-shortcut extension, remembering which action each one
// serves, and reporting the ones the desktop refused.
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "framework/shortcut_registrar.hpp"
#include "shortcuts/config.hpp"
#include "shortcuts/shortcut_state.hpp"

namespace ombrix::shortcuts {

// The move action's key holds modifiers only; it is registered once per
// direction, joined to the arrow's name, under "move_window_{direction}".
inline constexpr std::string_view kMoveAction = "move_window";
inline constexpr std::string_view kMoveActionPrefix = "move_window_";
inline constexpr std::string_view kDirections[] = {"up", "down", "left", "right"};

// Replaces the registered shortcuts with the enabled bindings of `config`.
// Errors: "Invalid shortcut '{}' for move_window: {}" (nothing changed) or
// "Some shortcuts could not be registered: {}" (the rest are registered, and
// the refusals went to the pages as "shortcut-registration-error").
Result<> update_shortcuts(fw::App& app, const ShortcutsConfig& config);

// Unregisters what `RegisteredShortcuts` lists; the record itself stays.
void unregister_all_shortcuts(fw::App& app);

// Whether the text parses as a shortcut.
bool validate_shortcut_key(fw::App& app, std::string_view key);

// A copy of `RegisteredShortcuts`, and whether it has any entry.
std::map<std::string, std::string> get_registered_shortcuts(fw::App& app);
bool check_shortcuts_registered(fw::App& app);

// The global-shortcut extension; none before the set-up step added it.
fw::ShortcutRegistrar* registrar(fw::App& app);

// Locks `RegisteredShortcuts`; a poisoned lock is used as it was left, with
// "Mutex poisoned in {who}, recovering..." on stderr.
Guarded<std::map<std::string, std::string>>::Lock lock_registered(fw::App& app, std::string_view who);

}  // namespace ombrix::shortcuts
