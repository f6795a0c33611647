/*
 * Finds the user's configuration, data and cache directories from the environment, with fixed
 * places under the home directory as the fallback, and the running program's path from /proc;
 * nothing here creates a directory or checks that one exists.
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ombrix::platform {
namespace {

std::filesystem::path home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  passwd entry{};
  passwd* pw = nullptr;
  char buf[4096];
  // getpwuid_r also returns 0 when the user has no entry; only a null pw tells the two apart.
  if (getpwuid_r(getuid(), &entry, buf, sizeof buf, &pw) == 0 && pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::filesystem::path from_env(const char* var, const char* fallback) {
  // Relative values are invalid under the XDG rules and are ignored.
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  return home() / fallback;
}

}  // namespace

std::filesystem::path xdg_config_home() { return from_env("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path xdg_data_home() { return from_env("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path xdg_cache_home() { return from_env("XDG_CACHE_HOME", ".cache"); }

// An empty path means the link could not be read.
std::filesystem::path current_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace ombrix::platform
