// Global shortcuts on the test session's X server: key grabs on the root
// window, keys typed with XTest, and a second X client competing for the
// same combination.
// gtest before Xlib: Xlib's macros (None, Bool) clash with gtest's names.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "extensions/global_shortcut/global_shortcut.hpp"
#include "platform/linux/x11_hotkeys.hpp"
#include "support/headless_app.hpp"

namespace ombrix::platform {
void PrintTo(KeyState s, std::ostream* os) { *os << (s == KeyState::pressed ? "pressed" : "released"); }
}  // namespace ombrix::platform

using namespace ombrix;
using namespace ombrix::ext::global_shortcut;
using namespace std::chrono_literals;

namespace {

using Seen = std::vector<std::pair<std::string, ShortcutState>>;
constexpr auto pressed = ShortcutState::pressed;
constexpr auto released = ShortcutState::released;

// Runs the default GLib context (where the key grabs are read) until `done`.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds timeout = 20s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Another X client: types with XTest and grabs keys of its own.
struct OtherClient {
  Display* dpy = XOpenDisplay(nullptr);
  ~OtherClient() {
    if (dpy) XCloseDisplay(dpy);
  }
  OtherClient() = default;
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, CurrentTime);
    XSync(dpy, False);
  }
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }

  // Grabs Ctrl+Shift+`sym` on the root window: the X error code, 0 when granted.
  int grab_ctrl_shift(KeySym sym) {
    static int error = 0;
    error = 0;
    auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
      error = e->error_code;
      return 0;
    });
    XGrabKey(dpy, XKeysymToKeycode(dpy, sym), ControlMask | ShiftMask, DefaultRootWindow(dpy), False, GrabModeAsync,
             GrabModeAsync);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return error;
  }
  void ungrab_ctrl_shift(KeySym sym) {
    XUngrabKey(dpy, XKeysymToKeycode(dpy, sym), ControlMask | ShiftMask, DefaultRootWindow(dpy));
    XSync(dpy, False);
  }
};

// The server's auto-repeat made quick for a test (a held key repeats after
// 30 ms, every 15 ms), as it was afterwards.
struct QuickAutoRepeat {
  Display* dpy;
  unsigned delay = 0, interval = 0;
  explicit QuickAutoRepeat(Display* d) : dpy(d) {
    XkbGetAutoRepeatRate(dpy, XkbUseCoreKbd, &delay, &interval);
    XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, 30, 15);
    XAutoRepeatOn(dpy);
    XSync(dpy, False);
  }
  ~QuickAutoRepeat() {
    XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, delay, interval);
    XSync(dpy, False);
  }
  QuickAutoRepeat(const QuickAutoRepeat&) = delete;
  QuickAutoRepeat& operator=(const QuickAutoRepeat&) = delete;
};

struct Harness : test::HeadlessApp {
  OtherClient user;
  Seen seen;                        // what the handler got
  std::vector<ShortcutState> raw;   // what the X server sent

  GlobalShortcuts& shortcuts() {
    if (!app.states().try_get<GlobalShortcuts>()) {
      auto x11_recorded = [this](KeySink sink) {
        return platform::open_x11_hotkeys([this, sink](const Shortcut& s, ShortcutState state) {
          raw.push_back(state);
          sink(s, state);
        });
      };
      auto r = register_global_shortcut(
          app, [this](fw::App&, const ShortcutEvent& e) { seen.emplace_back(e.text, e.state); }, x11_recorded);
      EXPECT_TRUE(r) << r.error();
    }
    return app.state<GlobalShortcuts>();
  }

  long raw_presses() const { return std::count(raw.begin(), raw.end(), ShortcutState::pressed); }

  // Ctrl+Shift+M held until the server has sent `presses` presses of it
  // (auto-repeat), then let go: M first, then Shift and Ctrl.
  void hold_ctrl_shift_m(long presses) {
    QuickAutoRepeat quick(user.dpy);
    raw.clear();
    user.key(XK_Control_L, true);
    user.key(XK_Shift_L, true);
    user.key(XK_m, true);
    user.key(XK_m, true);  // a second key-down from the client while held
    bool repeated = pump_until([&] { return raw_presses() >= presses; });
    user.key(XK_m, false);
    user.key(XK_Shift_L, false);
    user.key(XK_Control_L, false);
    ASSERT_TRUE(repeated) << "the held key did not repeat";
  }
};

std::string outcome(const std::expected<void, std::string>& r) { return r ? "ok" : r.error(); }

}  // namespace

TEST(X11Hotkeys, TheGrabReportsEveryKeyDownAndTheReleaseWithoutFalseReleases) {
  OtherClient user;
  ASSERT_NE(user.dpy, nullptr);
  std::vector<ShortcutState> raw;
  auto backend = platform::open_x11_hotkeys([&](const Shortcut&, ShortcutState s) { raw.push_back(s); });
  ASSERT_TRUE(backend) << backend.error();
  ASSERT_EQ(outcome((*backend)->grab(parse_shortcut("ctrl+shift+m").value())), "ok");

  {
    QuickAutoRepeat quick(user.dpy);
    user.key(XK_Control_L, true);
    user.key(XK_Shift_L, true);
    user.key(XK_m, true);
    bool repeated = pump_until([&] { return std::count(raw.begin(), raw.end(), pressed) >= 4; });
    user.key(XK_m, false);
    user.key(XK_Shift_L, false);
    user.key(XK_Control_L, false);
    ASSERT_TRUE(repeated) << "the held key did not repeat";
  }
  ASSERT_TRUE(pump_until([&] { return raw.back() == released; }));
  // Held keys repeat as presses only: one release, at the end.
  EXPECT_EQ(std::count(raw.begin(), raw.end(), released), 1);
}

TEST(X11Hotkeys, AHeldShortcutReportsOnePressAndOneRelease) {
  Harness h;
  ASSERT_NE(h.user.dpy, nullptr);
  auto& gs = h.shortcuts();
  ASSERT_EQ(outcome(gs.register_shortcut("Ctrl+Shift+M")), "ok");
  h.hold_ctrl_shift_m(5);
  ASSERT_TRUE(pump_until([&] { return h.seen.size() >= 2; }));
  EXPECT_EQ(h.seen, (Seen{{"Ctrl+Shift+M", pressed}, {"Ctrl+Shift+M", released}}));
  EXPECT_GE(h.raw_presses(), 5);

  // M alone, or with Ctrl only, is not the shortcut.
  h.seen.clear();
  h.user.tap(XK_m);
  h.user.key(XK_Control_L, true);
  h.user.tap(XK_m);
  h.user.key(XK_Control_L, false);
  h.hold_ctrl_shift_m(1);
  ASSERT_TRUE(pump_until([&] { return h.seen.size() >= 2; }));
  EXPECT_EQ(h.seen, (Seen{{"Ctrl+Shift+M", pressed}, {"Ctrl+Shift+M", released}}));
}

TEST(X11Hotkeys, CapsLockAndNumLockDoNotHideTheShortcut) {
  Harness h;
  ASSERT_NE(h.user.dpy, nullptr);
  ASSERT_EQ(outcome(h.shortcuts().register_shortcut("ctrl+shift+m")), "ok");
  const std::vector<std::vector<KeySym>> locks = {{XK_Caps_Lock}, {XK_Num_Lock}, {XK_Caps_Lock, XK_Num_Lock}};
  for (const auto& on : locks) {
    for (KeySym lock : on) h.user.tap(lock);
    h.seen.clear();
    h.user.key(XK_Control_L, true);
    h.user.key(XK_Shift_L, true);
    h.user.tap(XK_m);
    h.user.key(XK_Shift_L, false);
    h.user.key(XK_Control_L, false);
    bool arrived = pump_until([&] { return h.seen.size() >= 2; }, 10s);
    for (KeySym lock : on) h.user.tap(lock);  // back off before any assertion
    ASSERT_TRUE(arrived) << XKeysymToString(on.front()) << " and " << on.size() << " lock(s) on";
    EXPECT_EQ(h.seen, (Seen{{"ctrl+shift+m", pressed}, {"ctrl+shift+m", released}}));
  }
}

TEST(X11Hotkeys, ACombinationAnotherClientHoldsIsRefusedAndOursIsReleasedOnUnregister) {
  Harness h;
  ASSERT_NE(h.user.dpy, nullptr);
  auto& gs = h.shortcuts();

  ASSERT_EQ(h.user.grab_ctrl_shift(XK_m), 0);
  EXPECT_EQ(outcome(gs.register_shortcut("ctrl+shift+m")), "This shortcut is already registered by another program");
  EXPECT_FALSE(gs.is_registered("ctrl+shift+m"));
  h.user.ungrab_ctrl_shift(XK_m);

  // Once the other client lets go, it is ours, and the other client is refused.
  ASSERT_EQ(outcome(gs.register_shortcut("ctrl+shift+m")), "ok");
  EXPECT_EQ(h.user.grab_ctrl_shift(XK_m), BadAccess);

  ASSERT_EQ(outcome(gs.unregister("ctrl+shift+m")), "ok");
  EXPECT_EQ(h.user.grab_ctrl_shift(XK_m), 0);
  h.user.ungrab_ctrl_shift(XK_m);
}

TEST(X11Hotkeys, DestroyingTheBackendReleasesItsGrabs) {
  OtherClient user;
  ASSERT_NE(user.dpy, nullptr);
  {
    auto backend = platform::open_x11_hotkeys([](const Shortcut&, ShortcutState) {});
    ASSERT_TRUE(backend) << backend.error();
    ASSERT_EQ(outcome((*backend)->grab(parse_shortcut("ctrl+shift+j").value())), "ok");
    EXPECT_EQ(user.grab_ctrl_shift(XK_j), BadAccess);
  }
  EXPECT_EQ(user.grab_ctrl_shift(XK_j), 0);
  user.ungrab_ctrl_shift(XK_j);
}
