#pragma once
// X protocol errors of one connection, caught while a scope lives.
//
// Xlib has one error handler for the whole process, and its default ends the
// program. GDK, the key grabs and the screen grab all talk to the X server,
// some from other threads, so the handler is shared: it is installed once,
// records the first error of every connection that has an open scope, and
// hands errors of any other connection (GDK's) to the handler it replaced.
#include <X11/Xlib.h>

#include <string>

namespace ombrix::platform {

class XErrorScope {
 public:
  explicit XErrorScope(Display* dpy);
  ~XErrorScope();
  XErrorScope(const XErrorScope&) = delete;
  XErrorScope& operator=(const XErrorScope&) = delete;

  // The first error code since the scope began or the last sync, after a
  // round trip (0: none). One scope per connection at a time.
  int sync();
  // The server's name for an error code.
  std::string text(int code) const;

 private:
  Display* dpy_;
};

}  // namespace ombrix::platform
