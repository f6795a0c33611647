#pragma once
// The application's own folders, resolved once at start and kept as managed
// state, so commands ask the framework for them rather than the platform.
#include <filesystem>

namespace ombrix::fw {

struct AppDirs {
  std::filesystem::path config_dir;
  std::filesystem::path data_dir;  // empty when it could not be resolved
};

}  // namespace ombrix::fw
