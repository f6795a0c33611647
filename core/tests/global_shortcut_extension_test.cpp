// The global-shortcut extension on a recorded desktop: bookkeeping by
// combination, refusals, one press and one release per key-down, and its
// place in the set-up step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "extensions/global_shortcut/global_shortcut.hpp"
#include "lib/dashboard.hpp"
#include "lib/setup.hpp"
#include "platform/fake/fake_hotkeys.hpp"
#include "support/headless_app.hpp"

namespace ombrix::platform {
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `KeyState`; a failed comparison then names the state instead of showing its raw value.
void PrintTo(KeyState s, std::ostream* os) { *os << (s == KeyState::pressed ? "pressed" : "released"); }
}  // namespace ombrix::platform

using namespace ombrix;
using namespace ombrix::ext::global_shortcut;
using testing::HasSubstr;

namespace {

// Takes the value without a check, so pass it a text that parses; refusals are tested through
// `outcome` instead.
Shortcut parsed(std::string_view text) { return parse_shortcut(text).value(); }

// A headless app that records shortcut events. The handlers capture `this`, so a Harness must stay
// where it was built and not be copied or moved.
struct Harness : test::HeadlessApp {
  std::shared_ptr<platform::FakeHotkeyDesktop> desktop = os->hotkeys;  // the key grabs
  std::vector<std::pair<std::string, ShortcutState>> seen;
  // The default handler notes events in order of arrival. A test may assign another one at any
  // time, since the registered callback looks this member up for each event.
  Handler on_shortcut = [this](fw::App&, const ShortcutEvent& e) {
    // The combination and the text travel separately in an event, so check here that they still
    // belong together.
    EXPECT_EQ(e.shortcut, parsed(e.text));
    seen.emplace_back(e.text, e.state);
  };

  GlobalShortcuts& shortcuts() {
    // The first call adds the extension and later calls return the same state, so a test may call
    // this as often as it likes.
    if (!app.states().try_get<GlobalShortcuts>()) {
      // Registers a lambda that goes through the member instead of handing over `on_shortcut`
      // itself; with a copy, a handler assigned later would not be called.
      auto r = register_global_shortcut(
          app, [this](fw::App& a, const ShortcutEvent& e) { on_shortcut(a, e); }, services().hotkeys);
      EXPECT_TRUE(r) << r.error();
    }
    return app.state<GlobalShortcuts>();
  }
};

// Folds a result into one string, so a single comparison checks both success and the exact error
// message.
std::string outcome(const Result<>& r) { return r ? "ok" : r.error(); }

constexpr auto pressed = ShortcutState::pressed;
constexpr auto released = ShortcutState::released;

}  // namespace

TEST(GlobalShortcuts, BookkeepingGoesByCombinationNotBySpelling) {
  Harness h;
  auto& gs = h.shortcuts();
  EXPECT_FALSE(gs.is_registered("ctrl+shift+d"));
  ASSERT_EQ(outcome(gs.register_shortcut("Ctrl + Shift + D")), "ok");
  // Registered as "Ctrl + Shift + D" and asked for in another order and case: both parse to the
  // same modifiers and key, which is what the lookup goes by.
  EXPECT_TRUE(gs.is_registered("shift+ctrl+d"));
  EXPECT_TRUE(h.desktop->grabbed.contains(parsed("ctrl+shift+d")));
  EXPECT_FALSE(gs.is_registered("ctrl+d"));
  // A text that does not parse is answered with false; this query has no error to return.
  EXPECT_FALSE(gs.is_registered("not a shortcut"));

  // The same combination twice (another binding) is refused and stays grabbed once.
  EXPECT_EQ(outcome(gs.register_shortcut("shift+ctrl+d")), "This shortcut is already registered");
  EXPECT_EQ(outcome(gs.register_shortcut("ctrl+return")), "\"return\" is not recognised as a valid key");

  // Unregistering also goes by combination, so a third spelling releases the grab made by the
  // first.
  ASSERT_EQ(outcome(gs.unregister("ctrl+SHIFT+d")), "ok");
  EXPECT_FALSE(gs.is_registered("ctrl+shift+d"));
  EXPECT_TRUE(h.desktop->grabbed.empty());
  EXPECT_EQ(outcome(gs.unregister("ctrl+shift+d")), "This shortcut is not registered");
  // The text splits into "ctrl" and empty tokens, so the parser's error comes back rather than
  // "This shortcut is not registered".
  EXPECT_EQ(outcome(gs.unregister("ctrl++")), "Found empty token while parsing hotkey: ctrl++");
}

TEST(GlobalShortcuts, ACombinationAnotherProgramHoldsIsRefused) {
  Harness h;
  h.desktop->held_elsewhere.insert(parsed("ctrl+shift+s"));
  auto& gs = h.shortcuts();
  EXPECT_EQ(outcome(gs.register_shortcut("ctrl+shift+s")), "This shortcut is already registered by another program");
  // A refused grab must leave no entry behind, or the combination would count as registered
  // although the desktop never granted it.
  EXPECT_FALSE(gs.is_registered("ctrl+shift+s"));
  EXPECT_EQ(outcome(gs.register_shortcut("ctrl+backslash")), "ok");
  // The key was registered by name and is compared here by its character; both give the same
  // keysym. Comparing the whole set also shows that the refused ctrl+shift+s was not grabbed.
  EXPECT_EQ(h.desktop->grabbed, std::set<Shortcut>{parsed("ctrl+\\")});
}

TEST(GlobalShortcuts, UnregisterAllReleasesEverythingAndReportsWhatStayed) {
  Harness h;
  auto& gs = h.shortcuts();
  for (auto text : {"ctrl+up", "ctrl+down", "alt+f4"}) ASSERT_EQ(outcome(gs.register_shortcut(text)), "ok");
  // The failure hits one release: the second `unregister_all` below succeeds although the test
  // does not reset this field.
  h.desktop->fail_ungrab = "the server went away";
  // The error is reported, but it must not stop the loop over the shortcuts: of three grabs, two
  // are gone afterwards.
  EXPECT_EQ(outcome(gs.unregister_all()), "the server went away");
  EXPECT_EQ(h.desktop->grabbed.size(), 1u);  // the one that failed is still held and still known
  int still = 0;
  // Each true adds 1. The test counts instead of naming the survivor, because the order of release
  // is not part of the contract.
  for (auto text : {"ctrl+up", "ctrl+down", "alt+f4"}) still += gs.is_registered(text);
  EXPECT_EQ(still, 1);
  EXPECT_EQ(outcome(gs.unregister_all()), "ok");
  EXPECT_TRUE(h.desktop->grabbed.empty());
  EXPECT_FALSE(gs.is_registered("ctrl+up") || gs.is_registered("ctrl+down") || gs.is_registered("alt+f4"));
}

TEST(GlobalShortcuts, OnePressPerKeyDownAndOneReleaseWithTheTextAsRegistered) {
  Harness h;
  auto& gs = h.shortcuts();
  ASSERT_EQ(outcome(gs.register_shortcut("Ctrl + Shift + M")), "ok");
  // Differs from the first shortcut by Shift alone. The presses of ctrl+shift+m must not be
  // reported for it as well.
  ASSERT_EQ(outcome(gs.register_shortcut("ctrl+m")), "ok");
  auto m = parsed("ctrl+shift+m");

  h.desktop->key_up(m);                                // a release without its press
  for (int i = 0; i < 5; ++i) h.desktop->key_down(m);  // held: auto-repeat
  h.desktop->key_up(m);
  h.desktop->key_up(m);
  h.desktop->key_down(m);  // a second tap
  h.desktop->key_up(m);
  h.desktop->key_down(parsed("ctrl+shift+x"));  // not registered: never reaches us

  using Seen = std::vector<std::pair<std::string, ShortcutState>>;
  // Ten key events for ctrl+shift+m shrink to four: the first release has no press, presses two to
  // five are repeats, and the extra release finds the key already up. The text keeps its
  // registered spelling, capitals and spaces included.
  EXPECT_EQ(h.seen, (Seen{{"Ctrl + Shift + M", pressed},
                          {"Ctrl + Shift + M", released},
                          {"Ctrl + Shift + M", pressed},
                          {"Ctrl + Shift + M", released}}));

  // Unregistered while held: neither the repeat nor the release is reported.
  h.seen.clear();
  auto ctrl_m = parsed("ctrl+m");
  h.desktop->key_down(ctrl_m);
  ASSERT_EQ(outcome(gs.unregister("ctrl+m")), "ok");
  // Puts the grab back on the desktop behind the extension's back, so that events are delivered
  // for a combination the extension has forgotten.
  h.desktop->grabbed.insert(ctrl_m);  // the key events still arrive from the system
  h.desktop->key_down(ctrl_m);
  h.desktop->key_up(ctrl_m);
  EXPECT_EQ(h.seen, (Seen{{"ctrl+m", pressed}}));
}

TEST(GlobalShortcuts, TheHandlerMayChangeTheShortcuts) {
  Harness h;
  auto& gs = h.shortcuts();
  // The press handler removes the very shortcut being reported, so the extension must not depend
  // on that entry once the handler has been called.
  h.on_shortcut = [&](fw::App&, const ShortcutEvent& e) {
    h.seen.emplace_back(e.text, e.state);
    if (e.state == pressed)
      EXPECT_EQ(outcome(gs.unregister(e.text)), "ok");
    else
      EXPECT_EQ(outcome(gs.register_shortcut("alt+k")), "ok");
  };
  ASSERT_EQ(outcome(gs.register_shortcut("alt+j")), "ok");
  h.desktop->key_down(parsed("alt+j"));
  // Checked directly after `key_down`, so the handler has to have run by the time that call
  // returns.
  EXPECT_FALSE(gs.is_registered("alt+j"));
  EXPECT_EQ(h.seen.size(), 1u);
}

TEST(GlobalShortcuts, ChangesFromAnotherThreadAreRefused) {
  Harness h;
  auto& gs = h.shortcuts();
  ASSERT_EQ(outcome(gs.register_shortcut("alt+j")), "ok");
  std::string registered, unregistered;
  bool known = false;
  // Joined at once, so the thread has finished before its results are read and the captured locals
  // need no lock.
  std::thread([&] {
    registered = outcome(gs.register_shortcut("alt+k"));
    unregistered = outcome(gs.unregister("alt+j"));
    // Asking is allowed from another thread; the refusal covers changes.
    known = gs.is_registered("alt+j");
  }).join();
  EXPECT_EQ(registered, "global shortcuts can only be changed on the main thread");
  EXPECT_EQ(unregistered, "global shortcuts can only be changed on the main thread");
  EXPECT_TRUE(known);
  // The refused calls touched nothing: alt+j is still grabbed and alt+k never was.
  EXPECT_EQ(h.desktop->grabbed, std::set<Shortcut>{parsed("alt+j")});
}

TEST(GlobalShortcutsSetup, TheExtensionStartsEmptyOrItsFailureEndsTheStart) {
  struct Case {
    // Empty means the desktop opens normally; otherwise this is the error that opening reports.
    std::optional<std::string> fail_open;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, "ok"},
      {"cannot open display \":99\"", "Failed to initialize global shortcut plugin: cannot open display \":99\""},
  };
  for (const auto& c : cases) {
    // A fresh app for each case, because an extension added in one case would still be in place
    // for the next.
    Harness h;
    fw::WindowDef def = main_window_def();
    ASSERT_TRUE(h.host->create_window(def));
    // Must be set before `setup_app`, which is where the extension opens the desktop.
    h.desktop->fail_open = c.fail_open;
    testing::internal::CaptureStderr();
    auto r = setup_app(h.app, {"Ombrix", std::filesystem::path("/opt/ombrix/ombrix"), h.services().hotkeys});
    // Ends the capture before any check can leave the loop body; googletest allows one stderr
    // capture at a time.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome(r), c.expected);
    auto* gs = h.app.states().try_get<GlobalShortcuts>();
    // After a failed start no half-built state may remain for other code to find.
    EXPECT_EQ(gs != nullptr, !c.fail_open);
    EXPECT_TRUE(h.desktop->grabbed.empty());
    // The bookkeeping step after it runs only when the extension is in place.
    EXPECT_EQ(err.find("Global shortcuts state initialized") != std::string::npos, !c.fail_open);
    if (gs) {
      EXPECT_EQ(outcome(gs->register_shortcut("ctrl+shift+s")), "ok");
      // The refusal comes from the state already being present, so the empty handler passed here
      // plays no part.
      EXPECT_EQ(outcome(register_global_shortcut(h.app, {}, h.services().hotkeys)),
                "the global-shortcut extension is already added");
    }
  }
}
