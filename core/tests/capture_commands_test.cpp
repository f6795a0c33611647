// Screen capture on virtual monitors of known pixels: which monitor a window
// is on, the whole-monitor screenshot, the selection windows, cropping and
// the selection's events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

#include "base/base64.hpp"
#include "capture/capture_state.hpp"
#include "capture/png.hpp"
#include "capture/screenshot.hpp"
#include "capture/selection.hpp"
#include "context/context.hpp"
#include "platform/fake/fake_screen_grab.hpp"
#include "support/headless_app.hpp"
#include "support/png_decode.hpp"

using namespace ombrix;
using capture::WindowRect;
using platform::fake_pixel;
using platform::ScreenMonitor;
using test::decode_base64_png;
using test::pixel_at;

namespace {

constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
constexpr auto kMin = std::numeric_limits<std::int32_t>::min();

// The right one is primary, so falling back to the primary monitor (index 1) and falling back to
// the first in the list (index 0) give different pictures.
const ScreenMonitor kLeft{"left", {0, 0}, {1920, 1080}, 1.0, false};
const ScreenMonitor kRight{"right", {1920, 0}, {1920, 1080}, 1.0, true};

std::string error(const std::string& text) { return "error: " + text; }

fw::Monitor layout_entry(ScreenMonitor m, double scale) {
  m.scale_factor = scale;
  return m;
}

// Two monitors side by side, the right one primary, the overlay "main" open.
struct Harness : test::HeadlessApp {
  capture::CaptureState& state = app.state<capture::CaptureState>();
  std::mutex m;
  std::vector<std::string> seen;  // "event: selection windows open at that moment"

  // The scale goes into the host's layout only. The screen's own monitor list, which the grabs are
  // made from, keeps the factors it was given.
  explicit Harness(std::vector<ScreenMonitor> monitors = {kLeft, kRight}, double scale = 1.0) {
    os->screen->set_monitors(monitors);
    std::vector<fw::Monitor> layout;
    for (const auto& mon : monitors) layout.push_back(layout_entry(mon, scale));
    host->layout = layout;
    EXPECT_TRUE(host->create_window(main_window_def()));
    app.events().page_listen("main", "capture-closed");
    app.events().page_listen("main", "captured-selection");
    for (const char* name : {"capture-closed", "captured-selection"})
      app.events().listen(name, [this, name](const Json&) {
        // Each entry holds the windows open while the event is being delivered, so
        // "capture-closed: none" proves that they were closed before the event was sent.
        std::lock_guard lock(m);
        seen.push_back(std::string(name) + ": " + selection_windows());
      });
  }

  std::string selection_windows() const {
    std::string out;
    for (const auto& l : host->window_labels())
      if (l.starts_with("capture-overlay-")) out += (out.empty() ? "" : " ") + l;
    return out.empty() ? "none" : out;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(m);
    return seen;
  }
  std::size_t stored_grabs() { return state.captured_images->lock().value()->size(); }
  // Both arguments are Json and not typed values, so tests can send malformed ones as a page
  // could.
  std::string select(Json coords, Json index, const std::string& from = "capture-overlay-0") {
    return call("capture_selected_area", {{"coords", std::move(coords)}, {"monitorIndex", std::move(index)}}, from);
  }
  // Runs the main thread's work until `n` calls in all have answered.
  void wait_for_answers(std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Some answers depend on work queued for the main thread, which is this one, so a plain wait
    // might never end. Short waits alternate with pump, and the deadline turns a hang into a test
    // failure.
    while (!host->wait_answers(n, std::chrono::milliseconds(2))) {
      host->pump();
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the calls did not all answer";
        return;
      }
    }
  }
  // Sends calls together as pages would, without waiting in between, and
  // waits for all their answers (in the order they came).
  std::vector<std::string> together(const std::vector<std::pair<std::string, std::string>>& calls_from,
                                    const std::function<void()>& between = {}) {
    // Answers pile up over the life of the harness, so the earlier ones are counted first and
    // skipped when collecting.
    const auto before = host->answers().size();
    for (const auto& [name, from] : calls_from) {
      host->call_from(from, name, Json::object());
      if (between) between();
    }
    wait_for_answers(before + calls_from.size());
    std::vector<std::string> out;
    auto answers = host->answers();
    for (auto i = before; i < answers.size(); ++i)
      out.push_back(answers[i].name + " " + test::shown(answers[i].outcome));
    return out;
  }
  // Stores a grab of the virtual monitor `index` as an open selection would.
  void store_grab(std::uint64_t index) {
    // Sets neither overlay_active nor any window; a test that needs them does that itself.
    auto mons = os->screen->monitors().value();
    (*state.captured_images->lock().value())[index] = os->screen->grab(mons.at(index)).value();
  }
};

// The Base64 PNG inside an answer like "\"iVBOR...\"".
platform::RgbaImage picture(const std::string& answer) {
  // Parsing without exceptions turns an "error: ..." answer into a discarded value, which is no
  // string. The test then fails with the start of that answer, and the empty image fails the later
  // size check.
  auto text = Json::parse(answer, nullptr, false);
  EXPECT_TRUE(text.is_string()) << answer.substr(0, 200);
  if (!text.is_string()) return {};
  auto image = decode_base64_png(text.get<std::string>());
  EXPECT_TRUE(image) << image.error();
  return image.value_or(platform::RgbaImage{});
}

// True when `image` is the area (x, y, w, h) of virtual monitor `index`.
::testing::AssertionResult is_area(const platform::RgbaImage& image, std::size_t index, std::uint32_t x,
                                   std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // The size is checked first so that the loops stay inside the image.
  if (image.width != w || image.height != h)
    return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height << ", wanted " << w << "x"
                                         << h;
  // fake_pixel is asked in monitor coordinates, so a crop that is shifted or taken from another
  // monitor differs. Stopping at the first difference keeps a full 1920x1080 picture, over two
  // million pixels, from flooding the output.
  for (std::uint32_t r = 0; r < h; ++r)
    for (std::uint32_t c = 0; c < w; ++c)
      if (pixel_at(image, c, r) != fake_pixel(index, x + c, y + r))
        return ::testing::AssertionFailure() << "pixel " << c << "," << r << " differs";
  return ::testing::AssertionSuccess();
}

}  // namespace

// ---------------------------------------------------------------- target monitor

TEST(CaptureTarget, WindowRectSaturatesInsteadOfWrapping) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t w, h;
    WindowRect want;
  };
  // The wanted values are left, top, right, bottom and centre. They fix the order of the steps:
  // the size is first limited to kMax, then half of it is added to the position, which is limited
  // again. So a width of 4294967295 at 0 has its centre at kMax / 2, and 100 at kMax - 5 has it at
  // kMax, not midway between the clamped edges.
  const Case cases[] = {
      {0, 0, 1920, 1080, {0, 0, 1920, 1080, 960, 540}},
      {-100, -50, 301, 101, {-100, -50, 201, 51, 50, 0}},
      {kMax - 5, kMax - 5, 100, 100, {kMax - 5, kMax - 5, kMax, kMax, kMax, kMax}},
      {0, 0, std::numeric_limits<std::uint32_t>::max(), 3, {0, 0, kMax, 3, kMax / 2, 1}},
      {kMin, kMin, 0, 0, {kMin, kMin, kMin, kMin, kMin, kMin}},
  };
  for (const auto& c : cases) EXPECT_EQ(capture::window_rect(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y;
}

TEST(CaptureTarget, LargestOverlapThenNearestCentre) {
  const std::vector<ScreenMonitor> two = {kLeft, kRight};
  const ScreenMonitor far_right{"far", {kMax - 100, 0}, {200, 100}, 1.0, false};
  struct Case {
    const char* what;
    std::vector<ScreenMonitor> monitors;
    WindowRect window;
    std::optional<std::size_t> want;
  };
  // The window at 1700 with width 600 has 220 columns on the left and 380 on the right. At 1720
  // with width 400 it is 200 each, and the first wins. The empty window at 1921 overlaps nothing;
  // it is 961 from the left centre at 960 and 959 from the right one at 2880. From kMin the
  // distance to 960 is 2147484608, more than 32 signed bits hold.
  const Case cases[] = {
      {"more of it on the right", two, capture::window_rect(1700, 10, 600, 54), 1},
      {"two equal parts: the first in the list", two, capture::window_rect(1720, 0, 400, 100), 0},
      {"outside every monitor: nearest centre", two, capture::window_rect(5000, 5000, 10, 10), 1},
      {"zero width inside the left one", two, capture::window_rect(100, 100, 0, 50), 0},
      {"zero size just inside the right one", two, capture::window_rect(1921, 5, 0, 0), 1},
      {"far off at the negative end: distances in 64 bits", two, capture::window_rect(kMin, kMin, 0, 0), 0},
      {"edges stopped at the 32-bit limit still overlap",
       {kLeft, far_right},
       capture::window_rect(kMax - 10, 0, std::numeric_limits<std::uint32_t>::max(), 100),
       1},
      {"no monitors", {}, capture::window_rect(0, 0, 10, 10), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(capture::target_monitor(c.monitors, c.window), c.want) << c.what;
}

// ---------------------------------------------------------------- capture_to_base64

TEST(CaptureToBase64, GrabsTheMonitorUnderTheCallingWindow) {
  Harness h;
  ASSERT_TRUE(h.host->set_position("main", {2200, 54}));
  auto answer = h.call("capture_to_base64");
  // The answer is bare Base64 in a JSON string, without a data URL prefix.
  EXPECT_FALSE(answer.starts_with("\"data:"));
  EXPECT_TRUE(is_area(picture(answer), 1, 0, 0, 1920, 1080));

  // The dashboard on the left monitor grabs the left one.
  fw::WindowDef dash;
  dash.label = "dashboard";
  dash.x = 100;
  dash.y = 100;
  // "main" stays on the right, so getting the left picture shows that the calling window decides.
  ASSERT_TRUE(h.host->create_window(dash));
  EXPECT_TRUE(is_area(picture(h.call("capture_to_base64", {}, "dashboard")), 0, 0, 0, 1920, 1080));
}

TEST(CaptureToBase64, WithoutTheWindowsFrameItsMonitorStandsForIt) {
  Harness h;
  ASSERT_TRUE(h.host->set_position("main", {100, 54}));  // on the left monitor
  // The host names the right monitor while the window's position is on the left, so picture 1 can
  // only come from the fallback.
  h.host->current["main"] = layout_entry(kRight, 1.0);

  h.host->fail_next["outer_position:main"] = "unknown";
  EXPECT_TRUE(is_area(picture(h.call("capture_to_base64")), 1, 0, 0, 1920, 1080)) << "current monitor";

  // Position and size are both needed: losing either one drops the window's rectangle. With the
  // current monitor failing as well, the primary one is next.
  h.host->fail_next["outer_size:main"] = "unknown";
  h.host->fail_next["current_monitor:main"] = "unknown";
  h.host->monitor = layout_entry(kRight, 1.0);
  EXPECT_TRUE(is_area(picture(h.call("capture_to_base64")), 1, 0, 0, 1920, 1080)) << "primary monitor";

  // Nothing known at all: the monitor nearest to 0, 0.
  h.host->fail_next["outer_size:main"] = "unknown";
  // An empty answer counts like a failed one here. With no primary monitor either, a rectangle of
  // zeros is left, whose nearest centre is the left monitor's.
  h.host->current["main"] = std::nullopt;
  h.host->monitor = std::nullopt;
  EXPECT_TRUE(is_area(picture(h.call("capture_to_base64")), 0, 0, 0, 1920, 1080)) << "all zeros";
}

TEST(CaptureToBase64, FailuresNameTheStep) {
  Harness h;
  h.os->screen->fail_listing("no X server");
  EXPECT_EQ(h.call("capture_to_base64"), error("Failed to get monitors: no X server"));

  // This fault is lifted with nullopt before the next step, while the listing fault above is spent
  // by one call.
  h.os->screen->fail_grab("left", "the monitor is gone");
  EXPECT_EQ(h.call("capture_to_base64"), error("Failed to capture image: the monitor is gone"));
  h.os->screen->fail_grab("left", std::nullopt);

  // A monitor of zero width can be listed and grabbed, but a PNG cannot have zero width, so the
  // failure shows up at the encoding step.
  h.os->screen->set_monitors({{"empty", {0, 0}, {0, 1080}, 1.0, true}});
  EXPECT_THAT(h.call("capture_to_base64"), testing::StartsWith(error("Failed to encode to PNG: ")));

  h.os->screen->set_monitors({});
  EXPECT_EQ(h.call("capture_to_base64"), error("No monitors found"));
}

TEST(CapturePng, RoundTripsEveryPixelAsStandardBase64) {
  platform::RgbaImage image{3, 2, {}};
  // The 3 x 2 image has 24 bytes, and v * 11 runs from 0 to 253 without repeating, so swapped
  // channels, pixels or rows would show.
  for (std::uint8_t v = 0; v < 24; ++v) image.pixels.push_back(static_cast<std::uint8_t>(v * 11));
  auto text = capture::encode_png_base64(image);
  ASSERT_TRUE(text) << text.error();
  // A length that is a multiple of four means the text is padded; the alphabet check rules out the
  // URL form and line breaks.
  EXPECT_EQ(text->size() % 4, 0u);
  EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_TRUE(text->starts_with("iVBORw0KGgo"));  // the PNG signature
  auto back = decode_base64_png(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, image);
}

TEST(CapturePng, BandsEncodedOnOtherThreadsMakeTheSameValidFile) {
  // Heights around the band of 64 rows, widths down to one pixel; noise so
  // that every band deflates to a different length.
  std::mt19937 engine(3);
  // With bands of 64 rows, heights 63 and 64 give one band, 65 adds a second of a single row, and
  // 1000 gives 16, the last with 40 rows.
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{1u, 200u}, std::pair{300u, 63u}, std::pair{300u, 64u},
                      std::pair{300u, 65u}, std::pair{257u, 1000u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    platform::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<std::uint8_t>(i % 7 == 0 ? engine() : i / 4096);
    auto alone = capture::encode_png(image);
    ASSERT_TRUE(alone) << alone.error();
    // Helpers on threads of their own, and helpers that never get to run.
    std::vector<std::jthread> threads;
    auto on_threads = capture::encode_png(image, [&](std::function<void()> work) { threads.emplace_back(work); });
    ASSERT_TRUE(on_threads) << on_threads.error();
    EXPECT_EQ(*on_threads, *alone);
    // These helpers are kept but not called, so encode_png must finish all the bands on the
    // calling thread; waiting for a helper to start would hang here.
    std::vector<std::function<void()>> never;
    auto unhelped = capture::encode_png(image, [&](std::function<void()> work) { never.push_back(std::move(work)); });
    ASSERT_TRUE(unhelped) << unhelped.error();
    EXPECT_EQ(*unhelped, *alone);
    // Another decoder (which checks every chunk's CRC and the zlib checksum) reads the pixels back.
    auto back = decode_base64_png(base64_encode(*alone));
    ASSERT_TRUE(back) << back.error();
    // Compared inside EXPECT_TRUE so that a mismatch does not print both pixel arrays.
    EXPECT_TRUE(*back == image);
  }
}

// ---------------------------------------------------------------- selection coordinates

TEST(SelectionCoordsReader, ObjectOrArrayWithTheReadersTexts) {
  const std::string prefix = "invalid args `coords` for command `capture_selected_area`: ";
  struct Case {
    Json coords;
    std::string reason;
  };
  // Arrays are read by position in the order x, y, width, height, and for an object the first
  // missing field is the one named. 4294967296 is one more than u32 holds.
  const Case cases[] = {
      {Json::array({10, 20, 300}), "invalid length 3, expected struct SelectionCoords with 4 elements"},
      {Json::array({1, 2, 3, 4, 5}), "invalid length 5, expected fewer elements in array"},
      {Json{{"x", 10}, {"y", 20}, {"width", 300}}, "missing field `height`"},
      {Json::object(), "missing field `x`"},
      {Json{{"x", 10}, {"y", 20}, {"width", 10.5}, {"height", 1}}, "invalid type: floating point `10.5`, expected u32"},
      {Json{{"x", -1}, {"y", 0}, {"width", 1}, {"height", 1}}, "invalid value: integer `-1`, expected u32"},
      {Json{{"x", 4294967296}, {"y", 0}, {"width", 1}, {"height", 1}},
       "invalid value: integer `4294967296`, expected u32"},
      {Json("10,20,300,200"), "invalid type: string \"10,20,300,200\", expected struct SelectionCoords"},
  };
  Harness h;
  h.store_grab(0);
  // With a grab stored and the flag set, a selection that went through would clear both, so
  // finding them as they were shows that the arguments were refused beforehand.
  h.state.overlay_active->store(true);
  for (const auto& c : cases) EXPECT_EQ(h.select(c.coords, 0), error(prefix + c.reason)) << c.coords.dump();
  EXPECT_EQ(h.select(Json::array({1, 2, 3, 4}), -1),
            error("invalid args `monitorIndex` for command `capture_selected_area`: invalid value: integer `-1`, "
                  "expected u64"));
  EXPECT_EQ(h.call("capture_selected_area", {{"monitorIndex", 0}}),
            error(prefix + "command capture_selected_area missing required key coords"));
  // Refused before the command ran: the selection is still open.
  EXPECT_TRUE(h.state.overlay_active->load());
  EXPECT_EQ(h.stored_grabs(), 1u);

  EXPECT_EQ(capture::read_selection_coords(Json::array({10, 20, 300, 200})),
            (capture::SelectionCoords{10, 20, 300, 200}));
  // Members may come in another order, and one that is not known, here z, is ignored.
  EXPECT_EQ(capture::read_selection_coords(Json{{"height", 200}, {"width", 300}, {"y", 20}, {"x", 10}, {"z", 1}}),
            (capture::SelectionCoords{10, 20, 300, 200}));
}

TEST(SelectionCrop, ClampsToTheGrabAndCopiesExactlyThatArea) {
  struct Case {
    Json coords;
    std::uint32_t x, y, w, h;  // the area expected from the 1920 x 1080 grab
  };
  // The area is cut to what is left from its start: 1920 - 1919 leaves 1 column, 1920 - 1900
  // leaves 20 and 1080 - 1000 leaves 80 rows. In the last case 1079 + 4294967295 would wrap to
  // 1078 in 32 bits, so a limit put on that sum would give a wrong height instead of 1.
  const Case cases[] = {
      {Json{{"x", 1919}, {"y", 10}, {"width", 100}, {"height", 50}}, 1919, 10, 1, 50},
      {Json{{"x", 1900}, {"y", 1000}, {"width", 100}, {"height", 100}}, 1900, 1000, 20, 80},
      {Json::array({10, 20, 300, 200}), 10, 20, 300, 200},
      {Json{{"x", 0}, {"y", 1079}, {"width", 4294967295u}, {"height", 4294967295u}}, 0, 1079, 1920, 1},
  };
  for (const auto& c : cases) {
    // A new harness for each case, since a successful selection drops the stored grabs.
    Harness h;
    h.store_grab(0);
    h.store_grab(1);
    auto answer = h.select(c.coords, 1);
    EXPECT_TRUE(is_area(picture(answer), 1, c.x, c.y, c.w, c.h)) << c.coords.dump();
  }
}

// ---------------------------------------------------------------- start_screen_capture

TEST(StartScreenCapture, GrabsEveryMonitorThenOpensOneSelectionWindowOnEach) {
  Harness h({kLeft, kRight}, 2.0);
  EXPECT_EQ(h.call("start_screen_capture"), "null");
  EXPECT_TRUE(h.state.overlay_active->load());
  EXPECT_EQ(h.stored_grabs(), 2u);
  EXPECT_EQ(h.os->screen->grabs(), 2u);
  EXPECT_EQ(h.selection_windows(), "capture-overlay-0 capture-overlay-1");

  struct Want {
    const char* label;
    double x, y, w, h;
    bool focused;
  };
  // With scale 2.0 the layout's 1920 x 1080 pixels become a window of 960 x 540, and the second
  // one starts at 1920 / 2 = 960. The focus goes to the window on the primary monitor.
  for (const Want& want :
       {Want{"capture-overlay-0", 0, 0, 960, 540, false}, Want{"capture-overlay-1", 960, 0, 960, 540, true}}) {
    const fw::HeadlessWindow* w = h.host->window(want.label);
    ASSERT_TRUE(w) << want.label;
    const fw::WindowDef& d = w->def;
    EXPECT_EQ(d.url, "index.html");
    EXPECT_EQ(d.title, "Screen Capture");
    EXPECT_EQ(std::tuple(*d.x, *d.y, d.width, d.height), std::tuple(want.x, want.y, want.w, want.h)) << want.label;
    EXPECT_FALSE(d.decorations);
    EXPECT_TRUE(d.transparent);
    EXPECT_TRUE(d.skip_taskbar);
    EXPECT_FALSE(d.resizable || d.minimizable || d.maximizable || d.closable);
    EXPECT_FALSE(d.visible) << "built hidden, shown after";
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->always_on_top);
    EXPECT_EQ(w->focused, want.focused) << want.label;
  }
  EXPECT_TRUE(h.events().empty());
}

TEST(StartScreenCapture, MoreGrabsThanLayoutEntriesFallBackToTheGrabsOwnGeometry) {
  const ScreenMonitor third{"third", {3840, 100}, {800, 600}, 1.0, false};
  Harness h({kLeft, kRight, third});
  // The layout is shortened after the harness has copied the three monitors into it. Window 2 then
  // has no layout entry and takes position and size from its grab.
  h.host->layout = std::vector<fw::Monitor>{layout_entry(kLeft, 1.0), layout_entry(kRight, 1.0)};
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.call("start_screen_capture"), "null");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Monitor count mismatch between capture (3) and layout (2); falling back to capture "
                                 "dimensions\n"));
  const fw::HeadlessWindow* w = h.host->window("capture-overlay-2");
  ASSERT_TRUE(w);
  EXPECT_EQ(std::tuple(*w->def.x, *w->def.y, w->def.width, w->def.height), std::tuple(3840.0, 100.0, 800.0, 600.0));
}

TEST(StartScreenCapture, AnOpenSelectionIsClosedFirstWithCaptureClosed) {
  Harness h;
  ASSERT_EQ(h.call("start_screen_capture"), "null");
  ASSERT_EQ(h.call("start_screen_capture"), "null");
  // "none" shows that the old windows were gone when the event went out, and so before the new
  // ones with the same labels opened.
  EXPECT_THAT(h.events(), testing::ElementsAre("capture-closed: none"));
  EXPECT_EQ(h.selection_windows(), "capture-overlay-0 capture-overlay-1");
  EXPECT_EQ(h.host->events().size(), 1u);
  EXPECT_EQ(h.host->events().at(0).payload, nullptr);

  // Leftover windows of a failed earlier start go without an event.
  h.state.overlay_active->store(false);
  // The flag, not the presence of windows, decides whether a start announces a close: the old
  // windows are replaced, and the event count stays at 1.
  ASSERT_EQ(h.call("start_screen_capture"), "null");
  EXPECT_EQ(h.events().size(), 1u);
  EXPECT_EQ(h.selection_windows(), "capture-overlay-0 capture-overlay-1");
}

TEST(StartScreenCapture, FailuresLeaveTheStateThePartSays) {
  {
    Harness h;
    h.os->screen->fail_listing("no X server");
    EXPECT_EQ(h.call("start_screen_capture"), error("Failed to get monitors: no X server"));
    h.os->screen->set_monitors({});
    EXPECT_EQ(h.call("start_screen_capture"), error("No monitors found"));
    h.os->screen->set_monitors({kLeft});
    h.host->fail_next["available_monitors"] = "no layout";
    EXPECT_EQ(h.call("start_screen_capture"), error("Failed to get monitor layout: no layout"));
    EXPECT_FALSE(h.state.overlay_active->load());
    // No grab yet: the monitor list and the layout are both obtained before the first picture is
    // taken.
    EXPECT_EQ(h.os->screen->grabs(), 0u);
  }
  {
    Harness h;
    h.store_grab(0);
    // Only the right monitor fails. The store still holds just the old grab, so new ones are
    // stored only once all have been taken.
    h.os->screen->fail_grab("right", "BadMatch");
    EXPECT_EQ(h.call("start_screen_capture"), error("Failed to capture monitor 1: BadMatch"));
    EXPECT_FALSE(h.state.overlay_active->load());
    EXPECT_EQ(h.stored_grabs(), 1u) << "the store is not touched";
    EXPECT_EQ(h.selection_windows(), "none");
  }
  {
    Harness h;
    // Set after the harness has opened "main", so it hits the first selection window. By then the
    // grabs are stored, and they stay, but the flag ends false.
    h.host->fail_next["create_window"] = "no more windows";
    EXPECT_EQ(h.call("start_screen_capture"), error("Failed to create overlay window 0: no more windows"));
    EXPECT_FALSE(h.state.overlay_active->load());
    EXPECT_EQ(h.stored_grabs(), 2u);
  }
}

TEST(StartScreenCapture, StartsSentTogetherOpenOneSelection) {
  Harness h;
  const std::pair<std::string, std::string> start{"start_screen_capture", "main"};
  EXPECT_THAT(h.together({start, start, start, start, start}), testing::Each("start_screen_capture null"));
  EXPECT_EQ(h.selection_windows(), "capture-overlay-0 capture-overlay-1");
  EXPECT_TRUE(h.state.overlay_active->load());
  EXPECT_EQ(h.stored_grabs(), 2u);
  // The area of the one selection left open comes through.
  EXPECT_TRUE(is_area(picture(h.select(Json::array({5, 6, 7, 8}), 1, "capture-overlay-1")), 1, 5, 6, 7, 8));
}

TEST(StartScreenCapture, ACancelSentAfterAStartWinsOverIt) {
  {
    // Sent at once after the start, before its task has run at all.
    Harness h;
    // The order of the answers is left open; what counts is the order of sending.
    EXPECT_THAT(h.together({{"start_screen_capture", "main"}, {"close_overlay_window", "main"}}),
                testing::UnorderedElementsAre("start_screen_capture null", "close_overlay_window null"));
    EXPECT_EQ(h.selection_windows(), "none");
    EXPECT_EQ(h.stored_grabs(), 0u);
    EXPECT_FALSE(h.state.overlay_active->load());
    EXPECT_THAT(h.events(), testing::ElementsAre("capture-closed: none"));
  }
  {
    // Sent from the first selection window as soon as it is there, while the
    // start still builds the others.
    Harness h;
    bool cancelled = false;
    auto cancel_once_a_window_shows = [&] {
      if (cancelled) return;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!h.host->window("capture-overlay-0") && std::chrono::steady_clock::now() < deadline) {
        // Waiting for one more answer than there is now serves as a pause of about a millisecond;
        // pump then runs the posted work that builds the windows.
        h.host->wait_answers(h.host->answers().size() + 1, std::chrono::milliseconds(1));
        h.host->pump();
      }
      cancelled = true;
      h.host->call_from("capture-overlay-0", "close_overlay_window", Json::object());
    };
    h.together({{"start_screen_capture", "main"}}, cancel_once_a_window_shows);
    // together counts only the start it sent itself, so the cancel's answer is waited for here.
    h.wait_for_answers(2);
    std::vector<std::string> answered;
    for (const auto& a : h.host->answers()) answered.push_back(a.name + " " + test::shown(a.outcome));
    EXPECT_THAT(answered, testing::UnorderedElementsAre("start_screen_capture null", "close_overlay_window null"));
    EXPECT_EQ(h.selection_windows(), "none");
    EXPECT_EQ(h.stored_grabs(), 0u);
    EXPECT_FALSE(h.state.overlay_active->load());
    EXPECT_THAT(h.events(), testing::ElementsAre("capture-closed: none"));
  }
  {
    // A start sent after a cancel opens its selection.
    Harness h;
    // A cancel affects a start sent before it, not this later one.
    EXPECT_THAT(h.together({{"close_overlay_window", "main"}, {"start_screen_capture", "main"}}),
                testing::UnorderedElementsAre("start_screen_capture null", "close_overlay_window null"));
    EXPECT_EQ(h.selection_windows(), "capture-overlay-0 capture-overlay-1");
    EXPECT_TRUE(h.state.overlay_active->load());
  }
}

// ---------------------------------------------------------------- capture_selected_area

TEST(CaptureSelectedArea, ClosesTheWindowsThenSendsTheAreaAndAnswersIt) {
  Harness h;
  ASSERT_EQ(h.call("start_screen_capture"), "null");
  auto answer = h.select(Json{{"x", 100}, {"y", 200}, {"width", 30}, {"height", 40}}, 1, "capture-overlay-1");
  EXPECT_TRUE(is_area(picture(answer), 1, 100, 200, 30, 40));
  EXPECT_THAT(h.events(), testing::ElementsAre("captured-selection: none"));
  ASSERT_EQ(h.host->events().size(), 1u);
  // The pages get the same JSON text as the caller of the command.
  EXPECT_EQ(h.host->events().at(0).payload.dump(), answer);
  EXPECT_FALSE(h.state.overlay_active->load());
  EXPECT_EQ(h.stored_grabs(), 0u);

  // The other monitor's grab went with it.
  EXPECT_EQ(h.select(Json::array({0, 0, 10, 10}), 0), error("No captured image found for monitor 0"));
}

TEST(CaptureSelectedArea, AnAreaThatCannotBeCutIsRefusedAndTheSelectionStaysOpen) {
  Harness h;
  ASSERT_EQ(h.call("start_screen_capture"), "null");
  const std::string outside = "Invalid selection dimensions: the area starts outside monitor 0 (1920x1080)";
  struct Case {
    Json coords;
    std::string refused;
  };
  // Columns run from 0 to 1919 and rows from 0 to 1079, so a start at 1920 or 1080 is the first
  // one outside. An area that starts inside and runs over the edge is clamped instead of refused.
  for (const Case& c : {Case{Json::array({10, 10, 0, 10}), "Invalid selection dimensions"},
                        Case{Json::array({10, 10, 10, 0}), "Invalid selection dimensions"},
                        Case{Json::array({1920, 10, 10, 10}), outside}, Case{Json::array({10, 1080, 10, 10}), outside},
                        Case{Json::array({5000, 5000, 100, 100}), outside},
                        Case{Json::array({4294967295u, 0, 4294967295u, 1}), outside}}) {
    SCOPED_TRACE(c.coords.dump());
    EXPECT_EQ(h.select(c.coords, 0), error(c.refused));
    // Nothing was used up: the windows, the grabs and the open flag stay.
    EXPECT_EQ(h.selection_windows(), "capture-overlay-0 capture-overlay-1");
    EXPECT_EQ(h.stored_grabs(), 2u);
    EXPECT_TRUE(h.state.overlay_active->load());
  }
  EXPECT_TRUE(h.events().empty());

  // The user drags again on the same monitor and gets that area.
  EXPECT_TRUE(is_area(picture(h.select(Json::array({1900, 1070, 100, 100}), 0)), 0, 1900, 1070, 20, 10));
  EXPECT_EQ(h.selection_windows(), "none");
  EXPECT_THAT(h.events(), testing::ElementsAre("captured-selection: none"));
}

TEST(CaptureSelectedArea, AMonitorWithoutAGrabFailsAndLeavesTheWindowsOpen) {
  Harness h;
  ASSERT_EQ(h.call("start_screen_capture"), "null");
  // Unlike an area that is refused, a monitor without a grab clears the flag, while windows and
  // grabs stay.
  EXPECT_EQ(h.select(Json::array({10, 10, 10, 10}), 7), error("No captured image found for monitor 7"));
  EXPECT_FALSE(h.state.overlay_active->load());
  EXPECT_EQ(h.selection_windows(), "capture-overlay-0 capture-overlay-1");
  EXPECT_TRUE(h.events().empty());

  // The monitors that have one still work.
  EXPECT_TRUE(is_area(picture(h.select(Json::array({5, 6, 7, 8}), 1)), 1, 5, 6, 7, 8));
  // The selection went through although the flag was already false, so the command goes by the
  // stored grabs and not by the flag.
  EXPECT_EQ(h.selection_windows(), "none");
}

TEST(CaptureSelectedArea, AChangeOfTheMonitorsEndsTheOpenSelection) {
  Harness h;
  h.host->change_monitors();  // nothing open: nothing to end
  EXPECT_TRUE(h.events().empty());

  ASSERT_EQ(h.call("start_screen_capture"), "null");
  // The screen and the layout are both changed before the host reports it, so whatever reacts sees
  // the new state.
  h.os->screen->set_monitors({kLeft});
  h.host->layout = std::vector<fw::Monitor>{layout_entry(kLeft, 1.0)};
  h.host->change_monitors();
  EXPECT_THAT(h.events(), testing::ElementsAre("capture-closed: none"));
  EXPECT_EQ(h.selection_windows(), "none");
  EXPECT_EQ(h.stored_grabs(), 0u);
  EXPECT_FALSE(h.state.overlay_active->load());
  // A selection page that answers late finds no grab and gets an error instead of a cut from the
  // old picture.
  EXPECT_EQ(h.select(Json::array({0, 0, 10, 10}), 1, "capture-overlay-1"),
            error("No captured image found for monitor 1"));
}

// ---------------------------------------------------------------- close_overlay_window

TEST(CloseOverlayWindow, ClosesEverythingAndTellsThePagesThroughMain) {
  Harness h;
  ASSERT_EQ(h.call("start_screen_capture"), "null");
  EXPECT_EQ(h.call("close_overlay_window", {{"reason", "cancelled"}}, "capture-overlay-0"), "null");
  EXPECT_EQ(h.selection_windows(), "none");
  EXPECT_EQ(h.stored_grabs(), 0u);
  EXPECT_FALSE(h.state.overlay_active->load());
  EXPECT_THAT(h.events(), testing::ElementsAre("capture-closed: none"));

  // With nothing open it still tells the pages.
  EXPECT_EQ(h.call("close_overlay_window"), "null");
  EXPECT_EQ(h.events().size(), 2u);

  // Without "main" nothing is sent.
  ASSERT_TRUE(h.host->destroy("main"));
  // The call still answers null, so a missing "main" costs only the event and does not make the
  // command fail.
  EXPECT_EQ(h.call("close_overlay_window", {}, "dashboard"), "null");
  EXPECT_EQ(h.events().size(), 2u);
}
