#pragma once
// WebDriver control of the app (test builds): WebKitWebDriver starts the app,
// and each browsing context it asks for is one of our windows' views.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace ombrix::fw {

struct AutomationInfo {
  std::string app_name;     // shown to the driver
  std::string app_version;  // "major.minor.micro"
  // The next of our views to hand out; null when none is left.
  std::function<WebKitWebView*()> next_view;
};

// Lets WebDriver sessions control `context`; `info` must outlive it.
void allow_automation(WebKitWebContext* context, AutomationInfo* info);

}  // namespace ombrix::fw
