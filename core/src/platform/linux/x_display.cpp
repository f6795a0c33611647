/*
 * Opens an X connection under an owning handle, or returns an error naming the display.
 */
#include "platform/linux/x_display.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "base/result.hpp"

namespace ombrix::platform {

Result<DisplayHandle> open_display() {
  if (Display* d = XOpenDisplay(nullptr)) return DisplayHandle(d);
  // Read only for the message; an unset variable shows as empty quotes.
  const char* name = std::getenv("DISPLAY");
  return std::unexpected(fmt::format("cannot open display \"{}\"", name ? name : ""));
}

}  // namespace ombrix::platform
