/*
 * Drives the X server as a separate client and turns the GLib loop while the effects arrive. Key
 * events, grabs and settings are followed by XSync, so the server has handled them when the method
 * returns.
 */
#include "support/x11_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <glib.h>

#include <thread>

namespace ombrix::test {

using namespace std::chrono_literals;

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Doesn't block in the loop, so the deadline is checked even when no event comes.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

void pump_for(std::chrono::milliseconds d) {
  auto end = std::chrono::steady_clock::now() + d;
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, d + 1s);
}

OtherClient::~OtherClient() {
  if (dpy) XCloseDisplay(dpy);
}

void OtherClient::key(KeySym sym, bool down) { keycode(XKeysymToKeycode(dpy, sym), down); }

void OtherClient::keycode(unsigned code, bool down) {
  XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
  XSync(dpy, False);
}

int OtherClient::grab_ctrl_shift(KeySym sym) {
  // Static because the handler is a plain function pointer and can't capture; cleared so an
  // earlier error doesn't count.
  static int error = 0;
  error = 0;
  auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
    error = e->error_code;
    return 0;
  });
  XGrabKey(dpy, XKeysymToKeycode(dpy, sym), ControlMask | ShiftMask, DefaultRootWindow(dpy), False, GrabModeAsync,
           GrabModeAsync);
  // A refused grab is reported later, so this waits for the error while the handler is still in
  // place.
  XSync(dpy, False);
  XSetErrorHandler(previous);
  return error;
}

void OtherClient::ungrab_ctrl_shift(KeySym sym) {
  XUngrabKey(dpy, XKeysymToKeycode(dpy, sym), ControlMask | ShiftMask, DefaultRootWindow(dpy));
  XSync(dpy, False);
}

QuickAutoRepeat::QuickAutoRepeat(Display* d) : dpy(d) {
  // Read before the change; the destructor puts these values back, so the display must outlive
  // this object.
  XkbGetAutoRepeatRate(dpy, XkbUseCoreKbd, &delay, &interval);
  XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, 30, 15);
  XAutoRepeatOn(dpy);
  XSync(dpy, False);
}

QuickAutoRepeat::~QuickAutoRepeat() {
  XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, delay, interval);
  XSync(dpy, False);
}

}  // namespace ombrix::test
