#pragma once
// The app's folders under the XDG base directories.
#include <filesystem>
#include <string_view>

namespace ombrix::platform {

std::filesystem::path xdg_config_home();
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_cache_home();

// "$XDG_CONFIG_HOME/<identifier>" and friends.
inline std::filesystem::path app_config_dir(std::string_view id) { return xdg_config_home() / id; }
inline std::filesystem::path app_data_dir(std::string_view id) { return xdg_data_home() / id; }
inline std::filesystem::path app_cache_dir(std::string_view id) { return xdg_cache_home() / id; }

// Absolute path of the running executable.
std::filesystem::path current_exe();

}  // namespace ombrix::platform
