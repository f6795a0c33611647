/*
 * Turns the X server's monitor list into Monitor records, falling back to one record for the whole
 * screen when the server can't list monitors or lists none of use. The lister from
 * xrandr_monitors() opens its connection on the first call, keeps it, and passes it to
 * list_monitors for the actual query. The scale factor is copied into the records unchanged;
 * positions and sizes come from the server.
 */
#include "platform/linux/xrandr_monitors.hpp"

#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <memory>

#include "base/handle.hpp"
#include "base/result.hpp"
#include "platform/linux/x_display.hpp"

namespace ombrix::platform {
namespace {

Monitor whole_screen(Display* dpy, double scale_factor) {
  Screen* s = DefaultScreenOfDisplay(dpy);
  return {"screen",
          {0, 0},
          {static_cast<std::uint32_t>(WidthOfScreen(s)), static_cast<std::uint32_t>(HeightOfScreen(s))},
          scale_factor,
          true};
}

// Edges are summed in 64 bits, so a position near the 32-bit limit can't overflow and a negative x
// works with an unsigned width: x -1920 with width 1920 ends at 0. Equal rectangles contain one
// another.
bool contains(const Monitor& outer, const Monitor& inner) {
  auto right = [](const Monitor& m) { return std::int64_t{m.position.x} + m.size.width; };
  auto bottom = [](const Monitor& m) { return std::int64_t{m.position.y} + m.size.height; };
  return inner.position.x >= outer.position.x && inner.position.y >= outer.position.y && right(inner) <= right(outer) &&
         bottom(inner) <= bottom(outer);
}

}  // namespace

Result<std::vector<Monitor>> list_monitors(Display* dpy, double scale_factor) {
  if (!dpy) return std::unexpected(std::string("no X display"));
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // The monitor requests arrived in RandR 1.5, so a 1.4 server must not reach XRRGetMonitors
  // below.
  if (!XRRQueryExtension(dpy, &event_base, &error_base) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 5))
    return std::vector<Monitor>{whole_screen(dpy, scale_factor)};

  int n = 0;
  Handle<XRRMonitorInfo, XRRFreeMonitors> mons(XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n));
  std::vector<Monitor> out;
  for (int i = 0; mons && i < n; ++i) {
    const XRRMonitorInfo& m = mons.get()[i];
    if (m.width <= 0 || m.height <= 0) continue;
    // Atom 0 means no name; asking the server for it would raise an X error.
    Handle<char, XFree> name(m.name ? XGetAtomName(dpy, m.name) : nullptr);
    out.push_back({name ? name.get() : "",
                   {m.x, m.y},
                   {static_cast<std::uint32_t>(m.width), static_cast<std::uint32_t>(m.height)},
                   scale_factor,
                   m.primary != 0});
  }
  // Xvfb keeps its whole-screen monitor next to monitors set with --setmonitor.
  if (out.size() > 1) {
    std::vector<Monitor> kept;
    for (std::size_t i = 0; i < out.size(); ++i) {
      bool covers_the_rest = true;
      for (std::size_t j = 0; j < out.size(); ++j)
        if (j != i && !contains(out[i], out[j])) covers_the_rest = false;
      // With "screen" at 3840x1080 over two 1920x1080 monitors, the two remain. A monitor of
      // another name stays even if it covers the rest.
      if (!(out[i].name == "screen" && covers_the_rest)) kept.push_back(out[i]);
    }
    out = std::move(kept);
  }
  if (out.empty()) out.push_back(whole_screen(dpy, scale_factor));
  return out;
}

MonitorLister xrandr_monitors() {
  // Copies of the returned function share this one handle. After a failed open it stays empty, so
  // the next call tries again.
  auto display = std::make_shared<DisplayHandle>();
  return [display](double scale_factor) -> Result<std::vector<Monitor>> {
    if (!*display) {
      auto opened = open_display();
      if (!opened) return std::unexpected(std::move(opened.error()));
      *display = std::move(*opened);
    }
    return list_monitors(display->get(), scale_factor);
  };
}

}  // namespace ombrix::platform
