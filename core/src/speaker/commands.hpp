#pragma once
// The audio commands: system-audio capture (detection, manual recording),
// listen mode, the settings, the endpoint lists, the sample-rate probe and the
// access commands.
#include <span>

#include "framework/command.hpp"

namespace ombrix::speaker {

std::span<const CommandSpec> speaker_commands();

}  // namespace ombrix::speaker
