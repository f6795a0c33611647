/*
 * Catches X protocol errors per connection, although Xlib has one error handler for the whole
 * process. Opening a scope registers its connection and installs the shared handler, which keeps
 * the first error code; sync() waits for the server, then returns that code and resets it. Errors
 * on connections without a scope go to the handler that was installed before.
 */
#include "platform/linux/x_errors.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace ombrix::platform {
namespace {

std::mutex g_m;
std::map<Display*, int> g_first_error;  // connections with an open scope
std::atomic<XErrorHandler> g_previous{nullptr};

int route(Display* dpy, XErrorEvent* e) {
  {
    std::lock_guard lock(g_m);
    if (auto it = g_first_error.find(dpy); it != g_first_error.end()) {
      if (it->second == 0) it->second = e->error_code;
      return 0;
    }
  }
  XErrorHandler previous = g_previous.load();
  return previous ? previous(dpy, e) : 0;
}

}  // namespace

XErrorScope::XErrorScope(Display* dpy) : dpy_(dpy) {
  {
    std::lock_guard lock(g_m);
    g_first_error[dpy] = 0;
  }
  // Installed again each time, in case someone set a handler of their own since.
  XErrorHandler old = XSetErrorHandler(&route);
  // Storing route as its own predecessor would make it recurse without end.
  if (old != &route) g_previous.store(old);
}

// Does not wait for the server: call sync() first, or late errors go to the previous handler.
XErrorScope::~XErrorScope() {
  std::lock_guard lock(g_m);
  g_first_error.erase(dpy_);
}

int XErrorScope::sync() {
  XSync(dpy_, False);
  std::lock_guard lock(g_m);
  return std::exchange(g_first_error[dpy_], 0);
}

std::string XErrorScope::text(int code) const {
  char buf[256] = {};
  XGetErrorText(dpy_, code, buf, sizeof buf);
  return buf;
}

}  // namespace ombrix::platform
