#pragma once
// Windows of the GTK host: building a native window with its web view from a
// window definition, and where windows are and how large (the host speaks
// physical pixels; GDK speaks logical units times the screen's scale).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/gtk/host_window.hpp"
#include "framework/host.hpp"

namespace ombrix::fw {

// What every view gets, whichever window it is in.
struct ViewSetup {
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  bool automation = false;                  // views may be driven by WebDriver
  std::string page_global;                  // the object each page gets from us ("__ombrix")
  std::string pages;                        // the start of our pages' addresses ("ombrix://localhost/")
  std::vector<std::string> user_scripts;    // run in every page before its own scripts
  std::vector<std::string> cors_allowlist;  // addresses pages may fetch without CORS checks
};

// Builds the window and its view, shown or hidden as `def` says, and starts
// loading its page unless `page_later` (load_page loads it then). `related`
// (an existing view, or null) shares its web process with the new view.
// `setup` and `hooks` must outlive the window.
std::unique_ptr<HostWindow> build_window(const WindowDef& def, WindowHooks* hooks, const ViewSetup* setup,
                                         WebKitWebView* related, bool page_later = false);

// Starts loading the window's page, once; hooks->page_loaded follows when it
// has loaded or failed.
void load_page(HostWindow& w, const ViewSetup& setup);

PhysicalPosition window_position(HostWindow& w);
void move_window(HostWindow& w, PhysicalPosition pos);
PhysicalSize window_size(HostWindow& w);
Result<> resize_window(HostWindow& w, double width, double height);  // logical
double window_scale(HostWindow& w);

// The monitor that holds the largest part of the rectangle; for one that lies
// on none, the monitor whose centre is nearest to the rectangle's.
std::optional<Monitor> monitor_holding(PhysicalPosition pos, PhysicalSize size, const std::vector<Monitor>& monitors);

}  // namespace ombrix::fw
