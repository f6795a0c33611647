#pragma once
// The XDG autostart entry that starts the program at log-in.
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::ext::autostart {

// One argument of an Exec line: wrapped in double quotes with `"`, backtick,
// `$` and `\` escaped by a backslash, `%` doubled, then escaped as a string
// value (backslash, newline, tab, carriage return).
std::string quote_exec_argument(std::string_view arg);

// The whole .desktop file for `app_name` starting `exe` with no arguments.
std::string desktop_entry(std::string_view app_name, const std::filesystem::path& exe);

}  // namespace ombrix::ext::autostart
