#pragma once
// The shortcut commands: update_shortcuts, validate_shortcut_key,
// get_registered_shortcuts, check_shortcuts_registered.
#include <span>

#include "framework/command.hpp"

namespace ombrix::shortcuts {

std::span<const CommandSpec> shortcut_commands();

}  // namespace ombrix::shortcuts
