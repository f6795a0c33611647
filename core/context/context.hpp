#pragma once
// The application context: everything fixed when the program is built.
#include <string>
#include <vector>

#include "framework/assets.hpp"
#include "framework/gtk/gtk_host.hpp"
#include "framework/permissions.hpp"
#include "framework/window_def.hpp"

namespace ombrix {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<fw::WindowDef> windows;
  std::vector<std::string> sql_preload;
  std::string content_security_policy;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  fw::PermissionTables permissions;
  fw::AssetTable assets;
};

AppContext build_context();

// The window "main": the overlay bar.
fw::WindowDef main_window_def();

// Which page may call which extension operation.
fw::PermissionTables permission_tables();

std::string content_security_policy(const fw::AssetTable& assets);

// How our pages are served and what they are told: the scheme, the page
// global, the name and version shown to WebDriver, the CORS allow-list.
fw::PageConfig page_config();

}  // namespace ombrix
