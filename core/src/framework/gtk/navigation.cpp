#include "framework/gtk/navigation.hpp"

#include "framework/gtk/downloads.hpp"

#include <string_view>

namespace ombrix::fw {
namespace {

gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // links open through the opener, never as windows
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    const auto& pages = *static_cast<const std::string*>(data);
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_own_blob(uri, pages)) {
      webkit_policy_decision_download(decision);  // a file our page made, such as an export
      return TRUE;
    }
    if (!uri || !g_str_has_prefix(uri, pages.c_str())) {
      // Our pages never leave our scheme; only subframes could, and we have none.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean context_menu_cb(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no browser context menu in the app
}

}  // namespace

void guard_navigation(WebKitWebView* view, const std::string* pages) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), const_cast<std::string*>(pages));
  g_signal_connect(view, "context-menu", G_CALLBACK(context_menu_cb), nullptr);
}

}  // namespace ombrix::fw
