#pragma once
// Starting other programs. Real: posix_spawnp (argv, never a shell), the child
// reaped in the background; fake: recorded.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ombrix::platform {

// Starts a program (argv[0] looked up on PATH) and returns once it runs.
using Launcher = std::function<Result<>(const std::vector<std::string>& argv)>;

}  // namespace ombrix::platform
