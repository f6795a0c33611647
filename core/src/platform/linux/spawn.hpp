#pragma once
// Starting programs with posix_spawnp.
#include "base/result.hpp"
#include "platform/launcher.hpp"

namespace ombrix::platform {

// posix_spawnp with no blocked signals and SIGPIPE at its default; the child
// is reaped in the background. The error names the program and the reason.
Result<> spawn_detached(const std::vector<std::string>& argv);

}  // namespace ombrix::platform
