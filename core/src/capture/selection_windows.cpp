/*
 * Names, describes and destroys the per-monitor selection windows; the label prefix is the only
 * link between them, so index 2 becomes "capture-overlay-2" and clean-up needs no list of
 * monitors.
 */
#include "capture/selection_windows.hpp"

namespace ombrix::capture {

std::string selection_window_label(std::uint64_t monitor_index) {
  return std::string(kSelectionWindowPrefix) + std::to_string(monitor_index);
}

fw::WindowDef selection_window_def(std::uint64_t monitor_index, double x, double y, double width, double height) {
  fw::WindowDef w;
  w.label = selection_window_label(monitor_index);
  w.url = "index.html";
  w.title = "Screen Capture";
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  w.resizable = false;
  w.minimizable = false;
  w.maximizable = false;
  w.closable = false;
  w.visible = false;
  w.transparent = true;
  w.decorations = false;
  w.always_on_top = true;
  w.focus = true;
  w.skip_taskbar = true;
  return w;
}

void destroy_selection_windows(fw::Host& host) {
  // Matches on the prefix alone, so any other window given such a label would be destroyed too.
  for (const auto& label : host.window_labels())
    if (label.starts_with(kSelectionWindowPrefix)) (void)host.destroy(label);
}

}  // namespace ombrix::capture
