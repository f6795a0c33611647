/*
 * Makes the web context accept automation sessions and links each new session to the
 * AutomationInfo passed in. When a session starts, the driver is told the app's name and version,
 * and from then on each view it requests comes from next_view. The same info pointer travels
 * through both signal connections, so sessions read its current contents.
 */
#include "framework/gtk/automation.hpp"

#include <charconv>
#include <string_view>

#include "base/handle.hpp"

namespace ombrix::fw {
namespace {

// Skips index dots and reads the digits that follow: "2.10.3" with index 1 gives 10. A missing or
// non-numeric part gives 0.
guint64 version_part(std::string_view version, int index) {
  for (int i = 0; i < index; ++i) {
    auto dot = version.find('.');
    if (dot == std::string_view::npos) return 0;
    version.remove_prefix(dot + 1);
  }
  guint64 n = 0;
  std::from_chars(version.data(), version.data() + version.size(), n);
  return n;
}

WebKitWebView* create_view_cb(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationInfo*>(data)->next_view();
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* info = static_cast<AutomationInfo*>(data);
  Handle<WebKitApplicationInfo, webkit_application_info_unref> app(webkit_application_info_new());
  webkit_application_info_set_name(app.get(), info->app_name.c_str());
  webkit_application_info_set_version(app.get(), version_part(info->app_version, 0), version_part(info->app_version, 1),
                                      version_part(info->app_version, 2));
  webkit_automation_session_set_application_info(session, app.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_view_cb), info);
}

}  // namespace

void allow_automation(WebKitWebContext* context, AutomationInfo* info) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(automation_started_cb), info);
}

}  // namespace ombrix::fw
