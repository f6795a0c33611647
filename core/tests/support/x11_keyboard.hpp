#pragma once
// The test session's keyboard, from the outside: another X client that types
// with XTest, grabs keys of its own and changes the keyboard's settings, and
// a pump for the GLib loop where our key grabs are read.
#include <X11/Xlib.h>

#include <chrono>
#include <functional>

namespace ombrix::test {

// Runs the default GLib context until `done` (false after `timeout`).
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the default GLib context for `d`.
void pump_for(std::chrono::milliseconds d);

struct OtherClient {
  Display* dpy = XOpenDisplay(nullptr);
  OtherClient() = default;
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  void key(KeySym sym, bool down);
  void keycode(unsigned code, bool down);
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }
  // Grabs Ctrl+Shift+`sym` on the root window: the X error code, 0 when granted.
  int grab_ctrl_shift(KeySym sym);
  void ungrab_ctrl_shift(KeySym sym);
};

// The server's auto-repeat made quick for a test (a held key repeats after
// 30 ms, every 15 ms), as it was afterwards.
struct QuickAutoRepeat {
  Display* dpy;
  unsigned delay = 0, interval = 0;
  explicit QuickAutoRepeat(Display* d);
  ~QuickAutoRepeat();
  QuickAutoRepeat(const QuickAutoRepeat&) = delete;
  QuickAutoRepeat& operator=(const QuickAutoRepeat&) = delete;
};

}  // namespace ombrix::test
