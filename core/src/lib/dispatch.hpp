#pragma once
#include "framework/app.hpp"
#include "framework/call.hpp"
#include "framework/command.hpp"

namespace ombrix {

// The core's command handler: takes the call when a command has its name
// (answering now, or from a task when it finishes); false otherwise.
bool dispatch_command(fw::App& app, fw::Call& call);

// Every command of the core.
std::span<const CommandSpec> all_commands();

}  // namespace ombrix
