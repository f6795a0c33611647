/*
 * Prints tagged lines to stderr under one lock; write does not filter by level, so callers ask
 * enabled first.
 */
#include "base/log.hpp"

#include <cstdio>
#include <mutex>

namespace ombrix::log {

bool enabled(Level level) {
#ifdef NDEBUG
  return level != Level::debug;
#else
  (void)level;
  return true;
#endif
}

void write(Level level, std::string_view tag, std::string_view text) {
  static std::mutex m;
  // Indexed by Level's value: keep the enum's order.
  static constexpr const char* names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
  std::lock_guard lock(m);
  fmt::print(stderr, "[{} {}] {}\n", names[static_cast<int>(level)], tag, text);
}

}  // namespace ombrix::log
