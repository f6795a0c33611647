#pragma once
// Levelled diagnostics tagged with the module path. Lines go to stderr;
// debug lines only when the build enables them.
#include <fmt/format.h>

#include <string_view>

namespace ombrix::log {

enum class Level { debug, info, warn, error };

void write(Level level, std::string_view tag, std::string_view text);
bool enabled(Level level);

template <class... A>
void debug(std::string_view tag, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::debug)) write(Level::debug, tag, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view tag, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::info)) write(Level::info, tag, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view tag, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::warn)) write(Level::warn, tag, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(std::string_view tag, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::error)) write(Level::error, tag, fmt::format(f, std::forward<A>(a)...));
}

// A plain line on stderr (the shell's own diagnostics).
template <class... A>
void line(fmt::format_string<A...> f, A&&... a) {
  fmt::print(stderr, "{}\n", fmt::format(f, std::forward<A>(a)...));
}

}  // namespace ombrix::log
