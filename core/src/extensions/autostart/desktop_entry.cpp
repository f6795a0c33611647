/*
 * Builds the text of the desktop entry. Values pass through up to two layers of escaping: the Exec
 * argument is quoted for the command line first and then escaped as a string value, while the name
 * needs only the second step.
 */
#include "extensions/autostart/desktop_entry.hpp"

#include <fmt/format.h>

namespace ombrix::ext::autostart {
namespace {

// Escapes for a value of type string in a desktop entry.
std::string string_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string quote_exec_argument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        quoted += '\\';
        quoted += c;
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  // This has to come last, since a reader undoes the string escapes before the quoting. A `$`
  // becomes `\$` above and `\\$` here; a single backslash ends up as four.
  return string_value(quoted);
}

std::string desktop_entry(std::string_view app_name, const std::filesystem::path& exe) {
  const std::string name = string_value(app_name);
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name={0}\n"
      "Comment=Starts {0} at log-in\n"
      "Exec={1}\n"
      "Terminal=false\n"
      "StartupNotify=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      name, quote_exec_argument(exe.native()));
}

}  // namespace ombrix::ext::autostart
