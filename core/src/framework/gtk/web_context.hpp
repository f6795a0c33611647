#pragma once
// The one web context every view shares: persistent storage under the app's
// folders, the shared settings, and our scheme serving the embedded pages
// (registered secure and CORS-enabled, so pages get a secure context).
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "framework/assets.hpp"
#include "framework/gtk/host_window.hpp"

namespace ombrix::fw {

// What the scheme hands out: every path of `origin` is an asset (or the
// index page), sent with the content-security policy.
struct PageServer {
  AssetTable assets;
  std::string origin;  // "ombrix://localhost"
  std::string content_security_policy;
};

struct WebContext {
  GObjectHandle<WebKitWebContext> context;
  GObjectHandle<WebKitSettings> settings;  // passed to every view at construction
};

// `server` must outlive the context.
WebContext make_web_context(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir,
                            const std::string& scheme, const PageServer* server);

// "ombrix://localhost/a?b" -> "ombrix://localhost"; empty when it has no scheme.
std::string origin_of(const char* uri);

}  // namespace ombrix::fw
