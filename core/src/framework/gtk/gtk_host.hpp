#pragma once
// The desktop host on GTK 3 + WebKitGTK 4.1: one web context, one settings
// object, our "ombrix" scheme serving the embedded front end, one window and
// web view per label, IPC through a script-message handler with reply.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/assets.hpp"
#include "framework/host.hpp"
#include "platform/monitors.hpp"

namespace ombrix::fw {

struct GtkHostConfig {
  AssetTable assets;
  std::string identifier;          // "com.kestrelwood.ombrix"
  std::filesystem::path data_dir;  // web view storage (local storage, caches)
  std::filesystem::path cache_dir;
  std::string content_security_policy;    // sent with every page
  std::vector<std::string> user_scripts;  // injected into every page at document end
  bool automation = false;                // WebDriver control (test builds only)
  platform::MonitorLister monitors;       // the desktop's monitors (primary_monitor)
};

// Creates the host; fails when no display can be opened.
Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config);

}  // namespace ombrix::fw
