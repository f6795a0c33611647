/*
 * Puts together the values fixed at build time: the bar's window, the permission tables, the
 * content-security policy and the page settings. build_context() collects all of them but the last
 * into one AppContext; page_config() stands apart and has to be called for itself. The functions
 * lean on each other: grants refer to windows by label, and the policy is made from the embedded
 * assets.
 */
#include "context/context.hpp"

#include "framework/call.hpp"

namespace ombrix {

fw::WindowDef main_window_def() {
  fw::WindowDef w;
  // permission_tables() grants operations by window label, so renaming this one alone would leave
  // the bar with no grant that names it.
  w.label = "main";
  w.url = "index.html";
  w.title = "Ombrix - AI Assistant";
  w.width = 600;
  w.height = 54;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.focus = false;
  w.visible = true;
  w.always_on_top = false;
  w.visible_on_all_workspaces = true;
  w.content_protected = true;
  w.skip_taskbar = true;
  return w;
}

fw::PermissionTables permission_tables() {
  // Exactly the operations our pages use, for our two app windows and our own
  // origin. Selection windows ("capture-overlay-N") get none.
  static constexpr const char* kOps[] = {
      "plugin:sql|load",
      "plugin:sql|execute",
      "plugin:sql|select",
      "plugin:sql|execute_batch",
      "plugin:http|fetch",
      "plugin:http|fetch_send",
      "plugin:http|fetch_read_body",
      "plugin:http|fetch_cancel",
      "plugin:clipboard|write_text",
      "plugin:autostart|enable",
      "plugin:autostart|disable",
      "plugin:opener|open_url",
      "plugin:shell|open",
      "plugin:credentials|save",
      "plugin:credentials|get",
      "plugin:credentials|remove",
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:window|start_dragging",
      "plugin:window|toggle_maximize",
  };
  constexpr int kFetchScope = 1;
  fw::PermissionTables t;
  for (const char* op : kOps) {
    fw::Grant g{std::string(fw::kOwnOrigin), {"main", "dashboard"}, std::nullopt};
    // The number ties a grant to the URL patterns stored under the same key in command_scopes
    // below. Only names with the http prefix get it; "plugin:opener|open_url", for one, keeps
    // nullopt, and the opener patterns sit in global_scopes instead.
    if (std::string_view(op).starts_with("plugin:http|")) g.scope = kFetchScope;
    t.allow[op].push_back(std::move(g));
  }
  t.command_scopes[kFetchScope] = fw::UrlScope{{"http://**", "https://**"}, {}};
  t.global_scopes["opener"] = fw::UrlScope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  return t;
}

std::string content_security_policy(const fw::AssetTable& assets) {
  std::string scripts = "'self' 'wasm-unsafe-eval'";
  // Each hash is appended as it stands, so it must already carry the quotes a policy source needs.
  // Scripts have no 'unsafe-inline', so an inline script whose hash is absent is refused.
  for (const char* h : assets.script_hashes) (scripts += ' ') += h;
  return "default-src 'self'; script-src " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:;"
         " media-src 'self' data: blob:; worker-src 'self' blob:; connect-src 'self' http: https: ws: wss: data: blob:;"
         " object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";
}

fw::PageConfig page_config() {
  fw::PageConfig page;
  page.scheme = "ombrix";
  page.page_global = "__ombrix";
  page.app_name = "Ombrix";
  page.app_version = "0.2.0";
  // Provider requests leave our own origin; our pages run only our own scripts
  // (see the content-security policy), so cross-origin checks are lifted for
  // http(s) addresses instead of routing every request through the core.
  page.cors_allowlist = {"http://*/*", "https://*/*"};
  return page;
}

AppContext build_context() {
  AppContext ctx;
  // Must come before the policy is built below: with the table still empty, the policy would list
  // no script hashes.
  ctx.assets = fw::embedded_assets();
  ctx.config.product_name = "Ombrix";
  ctx.config.version = "0.2.0";
  ctx.config.identifier = "com.kestrelwood.ombrix";
  ctx.config.windows = {main_window_def()};
  ctx.config.sql_preload = {"sqlite:ombrix.db"};
  ctx.config.content_security_policy = content_security_policy(ctx.assets);
  ctx.package = {"Ombrix", "0.2.0", "Kestrelwood", "A desktop assistant for live conversations.", "ombrix"};
  ctx.permissions = permission_tables();
  return ctx;
}

}  // namespace ombrix
