// The window-control commands on the headless host, and the paste key
// sequence on a recording key sender.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "base/result.hpp"
#include "context/context.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/headless/headless_host.hpp"
#include "lib/dashboard.hpp"
#include "lib/dispatch.hpp"
#include "lib/managed_state.hpp"
#include "lib/window_commands.hpp"
#include "support/headless_app.hpp"

using namespace ombrix;
using ombrix::test::shown;
using testing::ElementsAre;

namespace {

// Runs window commands by name against a headless application and checks both the answer text and
// the state the host keeps for each window afterwards. The command tests build fresh Harness
// objects, so flags, positions and planted failures do not carry over from one table row to the
// next. Host failures are planted through fail_next, keyed by the host operation, before the call
// that should meet them. The paste test goes round the command layer: it hands send_paste a key
// sender that logs its events, and compares the log.
constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
constexpr auto kMax = std::numeric_limits<std::int32_t>::max();

// Passing false and true gives a program whose only window is the dashboard, which is how the
// tests reach the answers for a missing main window.
struct Harness : test::HeadlessApp {
  explicit Harness(bool with_main = true, bool with_dashboard = false) {
    if (with_main) {
      EXPECT_TRUE(host->create_window(main_window_def()));
    }
    if (with_dashboard) {
      EXPECT_TRUE(create_dashboard_window(app));
    }
  }
  // Dereferences the lookup unchecked, so call it only on a harness that was built with the main
  // window.
  const fw::HeadlessWindow& main() const { return *host->window("main"); }
};

// Adds the prefix that call puts before a failed command's message, so the tables can hold the
// message alone.
std::string error(const std::string& text) { return "error: " + text; }
const std::string kNull = "null";

}  // namespace

TEST(WindowAlwaysOnTop, SetsTheOverlaysKeepAboveFlag) {
  Harness h;
  EXPECT_EQ(h.call("set_always_on_top", {{"enabled", true}}), kNull);
  EXPECT_TRUE(h.main().always_on_top);
  EXPECT_EQ(h.call("set_always_on_top", {{"enabled", false}}), kNull);
  EXPECT_FALSE(h.main().always_on_top);

  // The flag is false from the call before, so finding it false afterwards shows that a refused
  // request is not recorded as done.
  h.host->fail_next["set_always_on_top"] = "the window manager said no";
  EXPECT_EQ(h.call("set_always_on_top", {{"enabled", true}}),
            error("Failed to set always on top: the window manager said no"));
  EXPECT_FALSE(h.main().always_on_top);

  // Neither the text "true" nor the number 1 is converted: the argument has to be a JSON boolean.
  for (Json bad : {Json("true"), Json(1)})
    EXPECT_EQ(h.call("set_always_on_top", {{"enabled", bad}}),
              error("invalid args `enabled` for command `set_always_on_top`: invalid type: " + args::describe(bad) +
                    ", expected a boolean"));

  // The caller exists here, yet the command fails, because it acts on the main window whichever
  // window asks.
  Harness without_main(false, true);
  EXPECT_EQ(without_main.call("set_always_on_top", {{"enabled", true}}, "dashboard"), error("Main window not found"));
}

TEST(WindowContentProtected, AppliesToTheOverlayThenTheDashboardAndStopsAtTheFirstFailure) {
  struct Case {
    bool main, dashboard;
    const char* failing;  // "set_content_protected:<label>" or nullptr
    std::string answer;
    bool main_after, dashboard_after;  // flags after asking for `false` (both start true)
  };
  // Both windows fail with the same text; the answer does not say which of them refused.
  const std::string text = "Failed to set content protected: not supported";
  // A window that does not exist is skipped without an error, so even the row with neither window
  // answers null. For an absent window the expected flag in the row is not compared.
  const Case cases[] = {
      {true, true, nullptr, kNull, false, false},
      {true, false, nullptr, kNull, false, false},
      {false, true, nullptr, kNull, false, false},
      {false, false, nullptr, kNull, false, false},
      {true, true, "set_content_protected:main", error(text), true, true},        // dashboard left as it was
      {true, true, "set_content_protected:dashboard", error(text), false, true},  // overlay already changed
      {false, true, "set_content_protected:dashboard", error(text), false, true},
  };
  for (const auto& c : cases) {
    Harness h(c.main, c.dashboard);
    // The label after the colon ties the failure to one window, so the call for the other one can
    // still succeed.
    if (c.failing) h.host->fail_next[c.failing] = "not supported";
    // The caller "x" is not a window in any row, which shows that the command does not need its
    // caller to exist.
    EXPECT_EQ(h.call("set_content_protected", {{"enabled", false}}, "x"), c.answer) << (c.failing ? c.failing : "");
    if (c.main) {
      EXPECT_EQ(h.main().content_protected, c.main_after);
    }
    if (c.dashboard) {
      EXPECT_EQ(h.host->window("dashboard")->content_protected, c.dashboard_after);
    }
  }
}

TEST(WindowIconVisibility, TogglesTheTaskbarEntry) {
  Harness h;
  // The flag is the opposite of the argument: visible true clears skip_taskbar. It must start out
  // true, or the first call would have nothing to change.
  ASSERT_TRUE(h.main().skip_taskbar);
  EXPECT_EQ(h.call("set_app_icon_visibility", {{"visible", true}}), kNull);
  EXPECT_FALSE(h.main().skip_taskbar);
  EXPECT_EQ(h.call("set_app_icon_visibility", {{"visible", false}}), kNull);
  EXPECT_TRUE(h.main().skip_taskbar);

  h.host->fail_next["set_skip_taskbar"] = "no taskbar";
  EXPECT_EQ(h.call("set_app_icon_visibility", {{"visible", true}}),
            error("Failed to set taskbar visibility: no taskbar"));
  EXPECT_TRUE(h.main().skip_taskbar);

  Harness without_main(false, true);
  // Unlike always-on-top, a missing main window is no error here: the answer is null and only a
  // line on stderr tells of it. Capturing has to start before the call that writes the line.
  testing::internal::CaptureStderr();
  EXPECT_EQ(without_main.call("set_app_icon_visibility", {{"visible", true}}, "dashboard"), kNull);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Main window not found on Windows\n");
}

TEST(WindowMove, MovesTheOverlayByStepPhysicalPixels) {
  struct Case {
    Json args;
    fw::PhysicalPosition from;
    std::string answer;
    fw::PhysicalPosition to;
  };
  // Screen y grows downwards, so up subtracts the step: 200 - 12 is 188, and a step of -12 moves
  // down to 212.
  const fw::PhysicalPosition p{100, 200};
  // The extreme rows need arithmetic wider than 32 bits, because kMin has no positive counterpart
  // there. Up by kMin from y = -5 is -5 + 2147483648 = 2147483643, which is kMax - 4 and still
  // fits; from y = 5 the sum is 2147483653, so the result stops at kMax.
  const Case cases[] = {
      {{{"direction", "up"}, {"step", 12}}, p, kNull, {100, 188}},
      {{{"direction", "up"}, {"step", -12}}, p, kNull, {100, 212}},
      {{{"direction", "down"}, {"step", 5}}, p, kNull, {100, 205}},
      {{{"direction", "left"}, {"step", 7}}, p, kNull, {93, 200}},
      {{{"direction", "right"}, {"step", 7}}, p, kNull, {107, 200}},
      {{{"direction", "right"}, {"step", 0}}, p, kNull, p},
      // Far moves stop at the limits of the coordinate range.
      {{{"direction", "up"}, {"step", 10}}, {0, kMin + 5}, kNull, {0, kMin}},
      {{{"direction", "right"}, {"step", kMax}}, p, kNull, {kMax, 200}},
      {{{"direction", "up"}, {"step", kMin}}, {0, -5}, kNull, {0, kMax - 4}},
      {{{"direction", "up"}, {"step", kMin}}, {0, 5}, kNull, {0, kMax}},
      {{{"direction", "left"}, {"step", kMax}}, {kMin + 1, 0}, kNull, {kMin, 0}},
      // Directions are compared exactly.
      {{{"direction", "Up"}, {"step", 12}}, p, error("Invalid direction: Up"), p},
      {{{"direction", ""}, {"step", 12}}, p, error("Invalid direction: "), p},
      {{{"direction", " up"}, {"step", 12}}, p, error("Invalid direction:  up"), p},
      // Arguments: direction first, then step.
      {{{"direction", "up"}},
       p,
       error("invalid args `step` for command `move_window`: command move_window missing required key step"),
       p},
      {Json::array({"up", 12}), p,
       error("invalid args `direction` for command `move_window`: command move_window missing required key direction"),
       p},
      {{{"step", "x"}},
       p,
       error("invalid args `direction` for command `move_window`: command move_window missing required key direction"),
       p},
      {{{"direction", 5}, {"step", 1}},
       p,
       error("invalid args `direction` for command `move_window`: invalid type: integer `5`, expected a string"),
       p},
      {{{"direction", "up"}, {"step", 1.5}},
       p,
       error("invalid args `step` for command `move_window`: invalid type: floating point `1.5`, expected i32"),
       p},
      {{{"direction", "up"}, {"step", 2147483648ll}},
       p,
       error("invalid args `step` for command `move_window`: invalid value: integer `2147483648`, expected i32"),
       p},
      {{{"direction", "sideways"}, {"step", "x"}},
       p,
       error("invalid args `step` for command `move_window`: invalid type: string \"x\", expected i32"),
       p},
  };
  for (const auto& c : cases) {
    Harness h;
    // The start position is set through the host first, so that a row which expects an error can
    // show that the window has not moved from it.
    ASSERT_TRUE(h.host->set_position("main", c.from));
    EXPECT_EQ(h.call("move_window", c.args), c.answer) << c.args.dump();
    EXPECT_EQ(h.main().position, c.to) << c.args.dump();
  }
}

// The same bad direction is used twice, so the error that comes back tells which check ran first:
// the window lookup, then reading its position, and only then the direction.
TEST(WindowMove, TheWindowAndItsPositionComeBeforeTheDirection) {
  const Json bad = {{"direction", "Up"}, {"step", 12}};
  Harness without_main(false, true);
  EXPECT_EQ(without_main.call("move_window", bad, "dashboard"), error("Main window not found"));

  Harness h;
  ASSERT_TRUE(h.host->set_position("main", {100, 200}));
  h.host->fail_next["outer_position"] = "unknown";
  EXPECT_EQ(h.call("move_window", bad), error("Failed to get window position: unknown"));

  // The direction is valid this time, so the command gets as far as the move itself; the position
  // must still be the old one after the refusal.
  h.host->fail_next["set_position"] = "refused";
  EXPECT_EQ(h.call("move_window", {{"direction", "up"}, {"step", 12}}),
            error("Failed to set window position: refused"));
  EXPECT_EQ(h.main().position, (fw::PhysicalPosition{100, 200}));
}

TEST(WindowHeight, SizesTheCallingWindow600Wide) {
  struct Case {
    const char* from;
    Json args;
    std::string answer;
    double width, height;  // of the calling window afterwards
  };
  const Case cases[] = {
      {"main", {{"height", 78}}, kNull, 600, 78},
      {"main", {{"height", 600}, {"window", {{"label", "dashboard"}}}}, kNull, 600, 600},  // `window` is not read
      {"main", {{"height", 0}}, kNull, 600, 0},                                            // passed on unchanged
      {"dashboard", {{"height", 600}}, kNull, 600, 600},
      {"main",
       {{"height", 600.5}},
       error("invalid args `height` for command `set_window_height`: invalid type: "
             "floating point `600.5`, expected u32"),
       600,
       54},
      {"main",
       {{"height", -1}},
       error("invalid args `height` for command `set_window_height`: invalid value: "
             "integer `-1`, expected u32"),
       600,
       54},
      {"main", Json::object(),
       error("invalid args `height` for command `set_window_height`: command "
             "set_window_height missing required key height"),
       600, 54},
  };
  for (const auto& c : cases) {
    // Both windows exist in every row, so a resize that reached the wrong one would show up in the
    // check of the other's height.
    Harness h(true, true);
    EXPECT_EQ(h.call("set_window_height", c.args, c.from), c.answer) << c.args.dump();
    const auto* w = h.host->window(c.from);
    // These are the sizes before the call, 600 x 54 for main and 800 x 600 for the dashboard. Rows
    // that expect an error are compared with them instead of with the row's own width and height.
    double before_w = std::string_view(c.from) == "main" ? 600 : 800;
    double before_h = std::string_view(c.from) == "main" ? 54 : 600;
    EXPECT_EQ(w->width, c.answer == kNull ? c.width : before_w) << c.args.dump();
    EXPECT_EQ(w->height, c.answer == kNull ? c.height : before_h) << c.args.dump();
    // The other window keeps its size.
    const auto* other = h.host->window(std::string_view(c.from) == "main" ? "dashboard" : "main");
    EXPECT_EQ(other->height, std::string_view(c.from) == "main" ? 600 : 54);
  }

  Harness h;
  // The headless host accepts a height of 0, as the table shows, so the refusal has to be planted
  // to see the host's text passed on behind the prefix.
  h.host->fail_next["set_size"] = "cannot show a window of 600 x 0";
  EXPECT_EQ(h.call("set_window_height", {{"height", 0}}),
            error("Failed to resize window: cannot show a window of 600 x 0"));
}

namespace {

// Records every key event it is asked to send; the numbered one fails once.
struct RecordingSender final : platform::KeySender {
  // Belongs to the test, not to the sender: the sender is given away in a unique_ptr, and the
  // events must still be readable after send_paste returns.
  std::vector<std::string>* log;
  int fail_send = 0;  // 1-based index of the send that fails; 0 = none
  bool fail_lookup_v = false;
  int sends = 0;

  RecordingSender(std::vector<std::string>* l, int fail, bool fail_v)
      : log(l), fail_send(fail), fail_lookup_v(fail_v) {}

  // Control maps to 37 and v to 55. Any other character gets 0, which send logs as "?", so asking
  // for a wrong key shows up in the events. The planted lookup failure spares the control key.
  Result<platform::KeyId> key_code(platform::Key key) override {
    if (key.kind == platform::Key::Kind::control) return 37u;
    if (fail_lookup_v) return std::unexpected(std::string("no key produces U+0076 in the keyboard map"));
    return key.character == U'v' ? 55u : 0u;
  }
  Result<> send(platform::KeyId code, bool down) override {
    std::string e = (code == 37 ? "ctrl" : code == 55 ? "v" : "?") + std::string(down ? " down" : " up");
    // Refused sends are counted too, and the test is for equality, so exactly one attempt fails
    // and a retry goes through. With fail_send 3, the first "v up" is refused and the fourth send,
    // "v up" again, succeeds.
    if (++sends == fail_send) {
      log->push_back(e + " (refused)");
      return std::unexpected(std::string("refused"));
    }
    log->push_back(e);
    return {};
  }
};

}  // namespace

TEST(WindowPaste, SendsCtrlVAndNeverLeavesCtrlDown) {
  struct Case {
    int fail_send;
    bool fail_lookup_v;
    std::string answer;
    std::vector<std::string> events;
  };
  const std::string failed = "Keyboard simulator failed: ";
  // A press that was refused needs no release, so the first failure leaves one event. A refused
  // release is tried once more, and Ctrl is let go after every later failure, including a failed
  // lookup of v, which happens while Ctrl is already down. The answer keeps the first error even
  // when the retry succeeds.
  const Case cases[] = {
      {0, false, "ok", {"ctrl down", "v down", "v up", "ctrl up"}},
      {1, false, failed + "refused", {"ctrl down (refused)"}},
      {2, false, failed + "refused", {"ctrl down", "v down (refused)", "ctrl up"}},
      {3, false, failed + "refused", {"ctrl down", "v down", "v up (refused)", "v up", "ctrl up"}},
      {4, false, failed + "refused", {"ctrl down", "v down", "v up", "ctrl up (refused)", "ctrl up"}},
      {0, true, failed + "no key produces U+0076 in the keyboard map", {"ctrl down", "ctrl up"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> events;
    auto r = send_paste(
        std::unique_ptr<platform::KeySender>(std::make_unique<RecordingSender>(&events, c.fail_send, c.fail_lookup_v)));
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.answer) << c.fail_send;
    EXPECT_EQ(events, c.events) << c.fail_send;
  }

  // When no sender could be opened, the error travels in the argument itself and comes back under
  // a different prefix from that of a failed key event.
  auto r = send_paste(std::unexpected(std::string("cannot open display \":0\"")));
  EXPECT_EQ(r.error(), "Failed to start keyboard simulator: cannot open display \":0\"");
}
