#include "platform/linux/xrandr_monitors.hpp"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "base/handle.hpp"

namespace ombrix::platform {

std::expected<std::vector<Monitor>, std::string> list_monitors(Display* dpy, double scale_factor) {
  if (!dpy) return std::unexpected("no X display");
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &event_base, &error_base) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 5)) {
    // No XRandR 1.5: the whole screen is the one monitor.
    Screen* s = DefaultScreenOfDisplay(dpy);
    return std::vector<Monitor>{Monitor{"screen",
                                                {0, 0},
                                                {static_cast<uint32_t>(WidthOfScreen(s)),
                                                 static_cast<uint32_t>(HeightOfScreen(s))},
                                                scale_factor,
                                                true}};
  }
  int n = 0;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> mons(
      XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n), &XRRFreeMonitors);
  std::vector<Monitor> out;
  for (int i = 0; i < n; ++i) {
    const XRRMonitorInfo& m = mons.get()[i];
    char* name = m.name ? XGetAtomName(dpy, m.name) : nullptr;
    Monitor mon{name ? name : "", {m.x, m.y}, {static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height)},
                    scale_factor, m.primary != 0};
    if (name) XFree(name);
    out.push_back(std::move(mon));
  }
  // Xvfb keeps a whole-screen monitor named "screen" next to monitors set with --setmonitor.
  if (out.size() > 1) std::erase_if(out, [](const Monitor& m) { return m.name == "screen" && !m.primary; });
  std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
  if (out.empty()) {
    Screen* s = DefaultScreenOfDisplay(dpy);
    out.push_back(Monitor{"screen", {0, 0},
                              {static_cast<uint32_t>(WidthOfScreen(s)), static_cast<uint32_t>(HeightOfScreen(s))},
                              scale_factor, true});
  }
  return out;
}

MonitorLister xrandr_monitors() {
  auto display = std::make_shared<Handle<Display, XCloseDisplay>>();
  return [display](double scale_factor) -> std::expected<std::vector<Monitor>, std::string> {
    if (!*display) display->reset(XOpenDisplay(nullptr));
    if (!*display) {
      const char* name = std::getenv("DISPLAY");
      return std::unexpected(fmt::format("cannot open display \"{}\"", name ? name : ""));
    }
    return list_monitors(display->get(), scale_factor);
  };
}

}  // namespace ombrix::platform
