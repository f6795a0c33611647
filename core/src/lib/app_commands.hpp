/*
 * Holds the version text that get_app_version answers with, and the command table's accessor.
 */
#pragma once
#include <span>

#include "framework/command.hpp"

namespace ombrix {

inline constexpr std::string_view kAppVersion = "0.2.0";

// get_app_version, exit_app
std::span<const CommandSpec> app_commands();

}  // namespace ombrix
