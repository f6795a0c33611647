#pragma once
// The desktop host on GTK 3 + WebKitGTK 4.1: one web context, one settings
// object, a scheme of ours serving the embedded front end, one window and web
// view per label, IPC through a script-message handler with reply.
//
// Split by concern: web_context (context, settings, scheme), windows (window
// and view, geometry), dragging, transparency, navigation, automation,
// main_queue (the main thread), ipc (calls and events).
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/assets.hpp"
#include "framework/host.hpp"
#include "platform/monitors.hpp"

namespace ombrix::fw {

// What the product tells the host about itself.
struct PageConfig {
  std::string scheme;                       // pages are served as <scheme>://localhost/…
  std::string page_global;                  // the object each page gets from us: label, emit()
  std::string app_name;                     // for WebDriver sessions
  std::string app_version;                  // "major.minor.micro"
  std::vector<std::string> cors_allowlist;  // addresses pages may fetch without CORS checks
};

struct GtkHostConfig {
  PageConfig page;
  AssetTable assets;
  std::string identifier;          // "com.kestrelwood.ombrix"
  std::filesystem::path data_dir;  // web view storage (local storage, caches)
  std::filesystem::path cache_dir;
  std::string content_security_policy;    // sent with every page
  std::vector<std::string> user_scripts;  // injected into every page before its own scripts
  bool automation = false;                // WebDriver control (test builds only)
  platform::MonitorLister monitors;       // the desktop's monitors (primary_monitor)
  // The longest a hidden window's page waits for the shown windows' first
  // pages before it loads anyway.
  std::chrono::milliseconds hidden_page_wait{2000};
  // How long after the hidden windows' pages start loading the heap's free
  // pages are handed back to the system.
  std::chrono::milliseconds heap_trim_after{2000};
};

// Creates the host; fails when no display can be opened or the page
// configuration names no scheme or page global.
Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config);

}  // namespace ombrix::fw
