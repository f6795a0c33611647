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

#include "base/result.hpp"
#include "extensions/global_shortcut/global_shortcut.hpp"
#include "platform/linux/x11_hotkeys.hpp"
#include "support/headless_app.hpp"
#include "support/x11_keyboard.hpp"

namespace ombrix::platform {
// Checks global shortcuts against a live X server, with a second client that types keys and
// competes for the same grabs. Some tests talk to the X11 backend directly; the others go through
// GlobalShortcuts in a Harness, which records what the server sent and what the handler received,
// so the two can be compared. Events arrive only while the main loop is pumped, so expectations
// wait in pump_until or pump_for. The keyboard is shared server state, so the tests let go of
// keys, locks and grabs again.
void PrintTo(KeyState s, std::ostream* os) { *os << (s == KeyState::pressed ? "pressed" : "released"); }
}  // namespace ombrix::platform

using namespace ombrix;
using namespace ombrix::ext::global_shortcut;
using namespace std::chrono_literals;

namespace {

using Seen = std::vector<std::pair<std::string, ShortcutState>>;
constexpr auto pressed = ShortcutState::pressed;
constexpr auto released = ShortcutState::released;

using test::OtherClient;
using test::pump_until;
using test::QuickAutoRepeat;

struct Harness : test::HeadlessApp {
  OtherClient user;
  Seen seen;                       // what the handler got
  std::vector<ShortcutState> raw;  // what the X server sent

  // Registers the extension on first use and returns the same state afterwards. The backend is
  // wrapped so that each event goes into raw before it is passed to the real sink. The lambdas
  // capture this, so the harness must stay where it was built.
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
      // This is EXPECT because an ASSERT would need a void function, and this one has to return a
      // reference.
      EXPECT_TRUE(r) << r.error();
    }
    return app.state<GlobalShortcuts>();
  }

  long raw_presses() const { return std::count(raw.begin(), raw.end(), ShortcutState::pressed); }

  // Ctrl+Shift+M held until the server has sent `presses` presses of it
  // (auto-repeat), then let go: M first, then Shift and Ctrl.
  void hold_ctrl_shift_m(long presses) {
    QuickAutoRepeat quick(user.dpy);
    // Only raw is cleared, so the count starts with this hold; seen is left for the test to clear.
    raw.clear();
    user.key(XK_Control_L, true);
    user.key(XK_Shift_L, true);
    user.key(XK_m, true);
    user.key(XK_m, true);  // a second key-down from the client while held
    // The result is kept and checked only after the keys are up. An assertion here would return
    // with Ctrl, Shift and M still down on the server, and the next test would inherit them.
    bool repeated = pump_until([&] { return raw_presses() >= presses; });
    user.key(XK_m, false);
    user.key(XK_Shift_L, false);
    user.key(XK_Control_L, false);
    ASSERT_TRUE(repeated) << "the held key did not repeat";
  }
};

// Turning the result into text lets a failed comparison print the actual error instead of just
// false.
std::string outcome(const Result<>& r) { return r ? "ok" : r.error(); }

}  // namespace

TEST(X11Hotkeys, TheGrabReportsEveryKeyDownAndTheReleaseWithoutFalseReleases) {
  OtherClient user;
  ASSERT_NE(user.dpy, nullptr);
  std::vector<ShortcutState> raw;
  auto backend = platform::open_x11_hotkeys([&](const Shortcut&, ShortcutState s) { raw.push_back(s); });
  ASSERT_TRUE(backend) << backend.error();
  ASSERT_EQ(outcome((*backend)->grab(parse_shortcut("ctrl+shift+m").value())), "ok");

  {
    // Lives only in this block, so the quick repeat rate covers just the time the key is held.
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
  // Reading back() is allowed because the wait above has already put at least four presses into
  // raw.
  ASSERT_TRUE(pump_until([&] { return raw.back() == released; }));
  // Held keys repeat as presses only: one release, at the end.
  EXPECT_EQ(std::count(raw.begin(), raw.end(), released), 1);
}

TEST(X11Hotkeys, AHeldShortcutReportsOnePressAndOneRelease) {
  Harness h;
  ASSERT_NE(h.user.dpy, nullptr);
  auto& gs = h.shortcuts();
  ASSERT_EQ(outcome(gs.register_shortcut("Ctrl+Shift+M")), "ok");
  // The server sends at least five presses, but the handler must get one: the layer between them
  // drops the repeats until the release.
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
  // Also serves as a fence: events come in order, so if the taps above had triggered the shortcut,
  // their entries would stand in seen before this pair and the comparison would fail.
  h.hold_ctrl_shift_m(1);
  ASSERT_TRUE(pump_until([&] { return h.seen.size() >= 2; }));
  EXPECT_EQ(h.seen, (Seen{{"Ctrl+Shift+M", pressed}, {"Ctrl+Shift+M", released}}));
}

TEST(X11Hotkeys, CapsLockAndNumLockDoNotHideTheShortcut) {
  Harness h;
  ASSERT_NE(h.user.dpy, nullptr);
  ASSERT_EQ(outcome(h.shortcuts().register_shortcut("ctrl+shift+m")), "ok");
  // X matches a grab against the exact modifier state, and the locks count as modifiers. A grab
  // for Ctrl+Shift alone would miss the key with a lock on, so each lock is tried singly and then
  // both together.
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

  // The helper returns the X error code, 0 when the grab was granted, and BadAccess when another
  // client already holds the combination.
  ASSERT_EQ(h.user.grab_ctrl_shift(XK_m), 0);
  EXPECT_EQ(outcome(gs.register_shortcut("ctrl+shift+m")), "This shortcut is already registered by another program");
  EXPECT_FALSE(gs.is_registered("ctrl+shift+m"));
  h.user.ungrab_ctrl_shift(XK_m);

  // Once the other client lets go, it is ours, and the other client is refused.
  ASSERT_EQ(outcome(gs.register_shortcut("ctrl+shift+m")), "ok");
  EXPECT_EQ(h.user.grab_ctrl_shift(XK_m), BadAccess);

  ASSERT_EQ(outcome(gs.unregister("ctrl+shift+m")), "ok");
  // Being able to take the grab from the other client is the proof that unregister released it on
  // the server, not just in our own records.
  EXPECT_EQ(h.user.grab_ctrl_shift(XK_m), 0);
  h.user.ungrab_ctrl_shift(XK_m);
}

TEST(X11Hotkeys, DestroyingTheBackendReleasesItsGrabs) {
  OtherClient user;
  ASSERT_NE(user.dpy, nullptr);
  {
    // The block ends the backend's life before the second attempt at the grab; inside it, the same
    // attempt must be refused.
    auto backend = platform::open_x11_hotkeys([](const Shortcut&, ShortcutState) {});
    ASSERT_TRUE(backend) << backend.error();
    ASSERT_EQ(outcome((*backend)->grab(parse_shortcut("ctrl+shift+j").value())), "ok");
    EXPECT_EQ(user.grab_ctrl_shift(XK_j), BadAccess);
  }
  EXPECT_EQ(user.grab_ctrl_shift(XK_j), 0);
  user.ungrab_ctrl_shift(XK_j);
}

TEST(X11Hotkeys, KeyDownAsksTheKeyboardForTheMainKeyOfAGrab) {
  OtherClient user;
  ASSERT_NE(user.dpy, nullptr);
  auto backend = platform::open_x11_hotkeys([](const Shortcut&, ShortcutState) {});
  ASSERT_TRUE(backend) << backend.error();
  auto m = parse_shortcut("ctrl+shift+m").value();
  auto k = parse_shortcut("ctrl+shift+k").value();
  ASSERT_EQ(outcome((*backend)->grab(m)), "ok");
  EXPECT_FALSE((*backend)->key_down(m));
  user.key(XK_Control_L, true);
  user.key(XK_Shift_L, true);
  user.key(XK_m, true);
  // Holding K as well separates the two conditions: key_down needs the key to be down and its
  // shortcut to be grabbed, and K meets only the first.
  user.key(XK_k, true);
  EXPECT_TRUE((*backend)->key_down(m));
  EXPECT_FALSE((*backend)->key_down(k));  // down, but not grabbed
  user.key(XK_k, false);
  user.key(XK_Shift_L, false);
  user.key(XK_Control_L, false);
  EXPECT_TRUE((*backend)->key_down(m));  // the modifiers are not asked
  user.key(XK_m, false);
  EXPECT_FALSE((*backend)->key_down(m));
}

namespace {

// The keyboard mapping with `sym` moved from its key to a key that had no
// symbol, as a layout switch or xmodmap would; restored afterwards.
struct MovedKeysym {
  Display* dpy;
  int first = 0, last = 0, per_code = 0;
  // Allocated by Xlib and owned here. It holds per_code symbols for each key code, with the row
  // for a code starting at (code - first) * per_code.
  KeySym* saved = nullptr;
  // Zero means not found, which is unambiguous because X key codes start at 8.
  unsigned from = 0, to = 0;

  MovedKeysym(Display* d, KeySym sym) : dpy(d) {
    XDisplayKeycodes(dpy, &first, &last);
    saved = XGetKeyboardMapping(dpy, static_cast<KeyCode>(first), last - first + 1, &per_code);
    from = XKeysymToKeycode(dpy, sym);
    // Searches from the highest code downwards and takes the first key whose whole row is empty,
    // so no key with a symbol is overwritten.
    for (int code = last; code >= first && to == 0; --code) {
      bool empty = true;
      for (int i = 0; i < per_code; ++i) empty = empty && saved[(code - first) * per_code + i] == NoSymbol;
      if (empty) to = static_cast<unsigned>(code);
    }
    // Nothing has been changed yet at this point, and the destructor tests the same two values, so
    // it will not restore anything either.
    if (from == 0 || to == 0) return;
    std::vector<KeySym> syms(static_cast<std::size_t>(per_code), NoSymbol);
    syms[0] = sym;
    // The new key gets the symbol before the old one loses it, so the server is never without a
    // key for it.
    XChangeKeyboardMapping(dpy, static_cast<int>(to), per_code, syms.data(), 1);
    syms[0] = NoSymbol;
    XChangeKeyboardMapping(dpy, static_cast<int>(from), per_code, syms.data(), 1);
    XSync(dpy, False);
  }
  ~MovedKeysym() {
    if (from != 0 && to != 0) {
      // Writes the saved rows of both keys back, so saved may be freed only after this loop.
      for (unsigned code : {from, to})
        XChangeKeyboardMapping(dpy, static_cast<int>(code), per_code, saved + (code - first) * per_code, 1);
      XSync(dpy, False);
    }
    XFree(saved);
  }
  // A copy would restore the mapping and free the saved table a second time.
  MovedKeysym(const MovedKeysym&) = delete;
  MovedKeysym& operator=(const MovedKeysym&) = delete;
};

}  // namespace

TEST(X11Hotkeys, AKeyboardMappingChangeMovesTheGrabsToTheirNewKeys) {
  Harness h;
  ASSERT_NE(h.user.dpy, nullptr);
  ASSERT_EQ(outcome(h.shortcuts().register_shortcut("ctrl+shift+m")), "ok");
  // Has to be read before the move; afterwards the symbol leads to the new key.
  unsigned old_code = XKeysymToKeycode(h.user.dpy, XK_m);
  {
    MovedKeysym moved(h.user.dpy, XK_m);
    ASSERT_NE(moved.to, 0u) << "no free keycode to move the key to";
    // Our connection learns of the change from the loop.
    test::pump_for(200ms);

    // Takes a key code and not a symbol, because the old key has no symbol left to look it up by.
    auto type_ctrl_shift = [&](unsigned code) {
      h.user.key(XK_Control_L, true);
      h.user.key(XK_Shift_L, true);
      h.user.keycode(code, true);
      h.user.keycode(code, false);
      h.user.key(XK_Shift_L, false);
      h.user.key(XK_Control_L, false);
    };
    type_ctrl_shift(moved.to);
    ASSERT_TRUE(pump_until([&] { return h.seen.size() >= 2; }, 10s));
    EXPECT_EQ(h.seen, (Seen{{"ctrl+shift+m", pressed}, {"ctrl+shift+m", released}}));

    // The old key is free for other clients now.
    h.seen.clear();
    type_ctrl_shift(old_code);
    test::pump_for(200ms);
    EXPECT_TRUE(h.seen.empty());
  }
  // Back on its own key once the mapping is restored.
  test::pump_for(200ms);
  h.seen.clear();
  h.user.key(XK_Control_L, true);
  h.user.key(XK_Shift_L, true);
  h.user.tap(XK_m);
  h.user.key(XK_Shift_L, false);
  h.user.key(XK_Control_L, false);
  ASSERT_TRUE(pump_until([&] { return h.seen.size() >= 2; }, 10s));
  EXPECT_EQ(h.seen, (Seen{{"ctrl+shift+m", pressed}, {"ctrl+shift+m", released}}));
}
