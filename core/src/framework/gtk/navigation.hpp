#pragma once
// What a page may do to its own view: it never leaves our pages (links go to
// the opener), opens no windows and gets no browser context menu; a file one
// of our pages made (a blob of our origin) is downloaded.
#include <webkit2/webkit2.h>

#include <string>

namespace ombrix::fw {

// `pages` is the start of every address the view may show ("ombrix://localhost/");
// it must outlive the view.
void guard_navigation(WebKitWebView* view, const std::string* pages);

}  // namespace ombrix::fw
