// The screen grab on a real X server (the test session's Xvfb, split into two
// monitors the way `xrandr --setmonitor` does it) with a known pattern as the
// root window's background, and the capture commands on the real GTK host.
// gtest before Xlib: Xlib's macros (None, Bool) clash with gtest's names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "capture/capture_state.hpp"
#include "capture/commands.hpp"
#include "context/context.hpp"
#include "framework/app.hpp"
#include "framework/assets.hpp"
#include "framework/gtk/gtk_host.hpp"
#include "lib/dispatch.hpp"
#include "lib/managed_state.hpp"
#include "platform/linux/screen_grab.hpp"
#include "platform/linux/services.hpp"
#include "support/png_decode.hpp"

using namespace ombrix;
using namespace std::chrono_literals;
using platform::RgbaImage;
using platform::ScreenMonitor;
using test::pixel_at;

namespace {

// The pattern on the screen: every pixel of the 1920 x 1080 screen differs.
std::array<std::uint8_t, 4> pattern(std::uint32_t x, std::uint32_t y) {
  // Red and green hold the low bytes of x and y, and blue holds their high parts, x in the upper
  // four bits and y in the lower. For (1200, 300), or 0x4b0 and 0x12c, that gives 0xb0, 0x2c and
  // 0x41. Pixels stay distinct as long as both coordinates are below 4096.
  return {static_cast<std::uint8_t>(x & 0xff), static_cast<std::uint8_t>(y & 0xff),
          static_cast<std::uint8_t>(((x >> 8) << 4) | (y >> 8)), 255};
}

::testing::AssertionResult shows_pattern(const RgbaImage& image, std::int32_t left, std::int32_t top,
                                         std::uint32_t width, std::uint32_t height) {
  // The size is compared first, so the loops read only pixels that the image has. The left and top
  // arguments are the screen position of the image's first pixel.
  if (image.width != width || image.height != height)
    return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      if (pixel_at(image, x, y) != pattern(static_cast<std::uint32_t>(left) + x, static_cast<std::uint32_t>(top) + y)) {
        // The first mismatch ends the search. The channels are printed as int because a uint8_t
        // would come out as a character.
        auto p = pixel_at(image, x, y);
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1])
                                             << "," << int(p[2]) << "," << int(p[3]);
      }
  return ::testing::AssertionSuccess();
}

// Folds the list into one string, so a single comparison covers order, names, sizes, positions and
// the primary mark.
std::string describe(const std::vector<ScreenMonitor>& monitors) {
  std::string out;
  for (const auto& m : monitors)
    out += (out.empty() ? "" : "; ") + m.name + " " + std::to_string(m.size.width) + "x" +
           std::to_string(m.size.height) + " at " + std::to_string(m.position.x) + "," + std::to_string(m.position.y) +
           (m.primary ? " primary" : "");
  return out;
}

// Tests the condition before the deadline, so one that already holds returns at once without
// running the loop. Each round handles all pending GLib events without blocking and then sleeps
// briefly. With a condition that never holds, it simply runs the loop for the given time.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {}
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Our own connection: splits the screen into two monitors and paints the
// pattern as the root window's background (which the compositor draws too);
// puts everything back when it goes.
class PatternedScreen {
 public:
  PatternedScreen() : dpy_(XOpenDisplay(nullptr)) {
    // Without a display the other members keep their zero values, and the destructor returns early
    // on the same check.
    if (!dpy_) return;
    root_ = DefaultRootWindow(dpy_);
    width_ = static_cast<std::uint32_t>(DisplayWidth(dpy_, DefaultScreen(dpy_)));
    height_ = static_cast<std::uint32_t>(DisplayHeight(dpy_, DefaultScreen(dpy_)));
    // Old test monitors go first, so that only the two halves added below carry these names.
    drop_leftovers();
    paint();
    add_monitor("ombrix-left", 0, 0, width_ / 2, height_, true);
    // The right half takes the remainder, not width / 2 again, so an odd width would still be
    // covered in full. On 1920 pixels both halves are 960 wide.
    add_monitor("ombrix-right", static_cast<int>(width_ / 2), 0, width_ - width_ / 2, height_, false);
    XSync(dpy_, False);
  }
  ~PatternedScreen() {
    if (!dpy_) return;
    for (Atom name : monitors_) XRRDeleteMonitor(dpy_, root_, name);
    // The root gets a plain background and loses the property that names the pixmap before the
    // pixmap is freed, so neither refers to a freed one.
    XSetWindowBackground(dpy_, root_, BlackPixel(dpy_, DefaultScreen(dpy_)));
    XDeleteProperty(dpy_, root_, XInternAtom(dpy_, "_XROOTPMAP_ID", False));
    XClearWindow(dpy_, root_);
    if (pixmap_) XFreePixmap(dpy_, pixmap_);
    XCloseDisplay(dpy_);
  }
  PatternedScreen(const PatternedScreen&) = delete;
  PatternedScreen& operator=(const PatternedScreen&) = delete;

  Display* dpy() const { return dpy_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Announces the background again: the compositor drops the tile it drew
  // the root with and reads the property anew. It can miss the first change
  // when a previous test's reset of the property arrives in the same breath.
  void announce_background() {
    Atom rootpmap = XInternAtom(dpy_, "_XROOTPMAP_ID", False);
    // The value is the same as before, but writing a property notifies its listeners even when
    // nothing in it changes, and that is what the compositor reacts to.
    XChangeProperty(dpy_, root_, rootpmap, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap_),
                    1);
    XClearWindow(dpy_, root_);
    XSync(dpy_, False);
  }
  void remove_monitor(const char* name) {
    Atom a = XInternAtom(dpy_, name, False);
    XRRDeleteMonitor(dpy_, root_, a);
    // Forgotten here, so that the destructor does not ask the server to delete it a second time.
    std::erase(monitors_, a);
    XSync(dpy_, False);
  }

 private:
  // Monitors a test that crashed left on the shared server.
  void drop_leftovers() {
    int n = 0;
    XRRMonitorInfo* mons = XRRGetMonitors(dpy_, root_, False, &n);
    for (int i = 0; i < n; ++i) {
      char* name = XGetAtomName(dpy_, mons[i].name);
      // Only names with the test's own prefix are deleted; the monitors that the server made
      // itself stay.
      if (name && std::string_view(name).starts_with("ombrix-")) XRRDeleteMonitor(dpy_, root_, mons[i].name);
      if (name) XFree(name);
    }
    if (mons) XRRFreeMonitors(mons);
  }
  void add_monitor(const char* name, int x, int y, std::uint32_t w, std::uint32_t h, bool primary) {
    // Made with zero outputs: the monitor is just a named rectangle on the screen, not tied to any
    // real output.
    XRRMonitorInfo* m = XRRAllocateMonitor(dpy_, 0);
    m->name = XInternAtom(dpy_, name, False);
    m->primary = primary;
    m->automatic = False;
    m->x = x;
    m->y = y;
    m->width = static_cast<int>(w);
    m->height = static_cast<int>(h);
    // The size in millimetres is only a plausible figure at four pixels to the millimetre: 960
    // pixels give 240.
    m->mwidth = static_cast<int>(w / 4);
    m->mheight = static_cast<int>(h / 4);
    XRRSetMonitor(dpy_, root_, m);
    XRRFreeMonitors(m);
    monitors_.push_back(XInternAtom(dpy_, name, False));
  }
  void paint() {
    int screen = DefaultScreen(dpy_);
    unsigned depth = static_cast<unsigned>(DefaultDepth(dpy_, screen));
    pixmap_ = XCreatePixmap(dpy_, root_, width_, height_, depth);
    XImage* image = XCreateImage(dpy_, DefaultVisual(dpy_, screen), depth, ZPixmap, 0, nullptr, width_, height_, 32, 0);
    // Allocated with malloc because XDestroyImage releases the data with free. The row length
    // comes from the image, since Xlib works it out from the width and the padding.
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height_));
    for (std::uint32_t y = 0; y < height_; ++y)
      for (std::uint32_t x = 0; x < width_; ++x) {
        auto p = pattern(x, y);
        // Packs the channels as 0xRRGGBB, so it relies on a visual with red in bits 16 to 23;
        // corner_shows_pattern takes pixels apart in the same way.
        XPutPixel(image, static_cast<int>(x), static_cast<int>(y),
                  (static_cast<unsigned long>(p[0]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[2]);
      }
    GC gc = XCreateGC(dpy_, pixmap_, 0, nullptr);
    XPutImage(dpy_, pixmap_, gc, image, 0, 0, 0, 0, width_, height_);
    XFreeGC(dpy_, gc);
    // Frees the pixel buffer too, so it must come after XPutImage has sent the pixels.
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(dpy_, root_, pixmap_);
    Atom rootpmap = XInternAtom(dpy_, "_XROOTPMAP_ID", False);
    XChangeProperty(dpy_, root_, rootpmap, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap_),
                    1);
    // Setting a background does not repaint anything by itself; clearing the window draws it.
    XClearWindow(dpy_, root_);
  }

  Display* dpy_;
  Window root_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  // Has to live as long as the pattern is on show, because the root property hands its id to other
  // clients.
  Pixmap pixmap_ = 0;
  std::vector<Atom> monitors_;
};

class X11ScreenGrab : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before the screen is touched, so screen stays empty and there is nothing to
    // restore.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run inside scripts/lib/test-session)";
    screen.emplace();
    ASSERT_NE(screen->dpy(), nullptr);
    ASSERT_EQ(screen->width(), 1920u);
    // The compositor repaints the root with the new background in its own
    // time: wait until the screen's corners show the pattern.
    ASSERT_TRUE(wait_for_pattern()) << "the screen never showed the pattern";
  }
  bool corner_shows_pattern(std::uint32_t x, std::uint32_t y) {
    Display* dpy = screen->dpy();
    XImage* image =
        XGetImage(dpy, DefaultRootWindow(dpy), static_cast<int>(x), static_cast<int>(y), 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    // The value is read out before the image is destroyed, since the image owns the pixels.
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const auto p = pattern(x, y);
    return ((pixel >> 16) & 0xff) == p[0] && ((pixel >> 8) & 0xff) == p[1] && (pixel & 0xff) == p[2];
  }
  bool wait_for_pattern() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (int round = 1; std::chrono::steady_clock::now() < deadline; ++round) {
      // The pattern is black at (0, 0), which a plain black root would match as well. The far
      // corner tells them apart: at (1919, 1079) it is 0x7f, 0x37, 0x74.
      if (corner_shows_pattern(0, 0) && corner_shows_pattern(screen->width() - 1, screen->height() - 1)) return true;
      // With a sleep of 20 ms per round, the background is announced again about every half second
      // until the 20 seconds are up.
      if (round % 25 == 0) screen->announce_background();
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Filled anew for each test. Destroying it puts the root window and the monitors back, so every
  // test starts from the same screen.
  std::optional<PatternedScreen> screen;
};

}  // namespace

TEST(XPixelLayouts, ServerPixelsBecomeRgbaWithOpaqueAlpha) {
  struct Case {
    const char* what;
    std::vector<unsigned char> data;  // two pixels: pure red, then (0x12, 0x34, 0x56)
    platform::XPixelLayout layout;
  };
  // The padding bytes 0x99 and 0x77 must not leak into alpha, which has to come out as 255. The
  // second number of each layout is the row length in bytes: 8 for two 4-byte pixels, 6 for two
  // packed 3-byte ones.
  const Case cases[] = {
      {"BGRX, low byte first", {0x00, 0x00, 0xff, 0x00, 0x56, 0x34, 0x12, 0x99}, {32, 8, false}},
      {"XRGB, high byte first", {0x00, 0xff, 0x00, 0x00, 0x77, 0x12, 0x34, 0x56}, {32, 8, true}},
      {"RGBX masks", {0x00, 0x00, 0x00, 0xff, 0x00, 0x56, 0x34, 0x12}, {32, 8, false, 0xff000000, 0xff0000, 0xff00}},
      {"24 bits packed", {0x00, 0x00, 0xff, 0x56, 0x34, 0x12}, {24, 6, false}},
  };
  for (const auto& c : cases) {
    std::uint8_t out[8] = {};
    platform::x_pixels_to_rgba(c.data.data(), c.layout, 2, 1, out);
    EXPECT_THAT(out, testing::ElementsAre(0xff, 0, 0, 255, 0x12, 0x34, 0x56, 255)) << c.what;
  }
  // 5-6-5: full channels stay full, the rest scale to 8 bits.
  const unsigned char rgb565[] = {0x00, 0xf8, 0xe0, 0x07, 0x10, 0x84};  // red, green, (2, 4, 16)/(31, 63, 31)
  std::uint8_t out[12] = {};
  // The last pixel's bytes 0x10, 0x84 make 0x8410, low byte first: red 16 of 31, green 32 of 63,
  // blue 16 of 31. Scaled to 255 and rounded, that is 132, 130, 132.
  platform::x_pixels_to_rgba(rgb565, {16, 6, false, 0xf800, 0x07e0, 0x001f}, 3, 1, out);
  EXPECT_THAT(out, testing::ElementsAre(255, 0, 0, 255, 0, 255, 0, 255, 132, 130, 132, 255));
}

TEST_F(X11ScreenGrab, MonitorsComeInTheServersOrderAndGrabsMatchTheScreen) {
  platform::X11ScreenGrab grab;
  auto monitors = grab.monitors();
  ASSERT_TRUE(monitors) << monitors.error();
  ASSERT_EQ(monitors->size(), 2u) << "the whole-screen monitor is left out";
  EXPECT_EQ(describe(*monitors), "ombrix-left 960x1080 at 0,0 primary; ombrix-right 960x1080 at 960,0");

  // Both ways of fetching pixels, shared memory and XGetImage, have to give the same picture.
  for (bool shm : {true, false}) {
    platform::X11ScreenGrab g(shm);
    for (const auto& m : *monitors) {
      auto image = g.grab(m);
      ASSERT_TRUE(image) << image.error();
      EXPECT_TRUE(shows_pattern(*image, m.position.x, m.position.y, m.size.width, m.size.height))
          << m.name << (shm ? " with XShm" : " with XGetImage");
    }
  }
}

// One grabber keeps its shared image from grab to grab: each grab still reads
// the pixels where its monitor is now, and another size takes a new image.
TEST_F(X11ScreenGrab, GrabsInTurnReadEachMonitorWhereverItIsAndWhateverItsSize) {
  // The corner area ends exactly at the screen's edge, 1800 + 120 = 1920 and 1000 + 80 = 1080, so
  // it is the limit of what may still be grabbed.
  const ScreenMonitor left{"left", {0, 0}, {960, 1080}, 1.0, true}, right{"right", {960, 0}, {960, 1080}, 1.0, false},
      whole{"whole", {0, 0}, {1920, 1080}, 1.0, false}, corner{"corner", {1800, 1000}, {120, 80}, 1.0, false};
  for (bool shm : {true, false}) {
    platform::X11ScreenGrab grab(shm);
    // The order matters: left and right share a size but not a position, whole and corner change
    // the size up and down, and left twice in a row repeats both.
    for (const ScreenMonitor& m : {left, right, whole, corner, left, left, whole}) {
      auto image = grab.grab(m);
      ASSERT_TRUE(image) << image.error();
      EXPECT_TRUE(shows_pattern(*image, m.position.x, m.position.y, m.size.width, m.size.height))
          << m.name << (shm ? " with XShm" : " with XGetImage");
      // Without this check, a grabber that quietly fell back to XGetImage would still pass the
      // comparison of pixels.
      EXPECT_EQ(grab.last_grab_shared(), shm) << m.name;
    }
  }
}

TEST_F(X11ScreenGrab, AMonitorGoneFromTheScreenFailsItsGrabOnly) {
  platform::X11ScreenGrab grab;
  for (bool shm : {true, false}) {
    // The area begins on the screen but ends at 1900 + 960 = 2860, beyond 1920. It is refused as a
    // whole, not cut down to the part that is visible.
    auto gone = platform::X11ScreenGrab(shm).grab({"gone", {1900, 0}, {960, 1080}, 1.0, false});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "monitor gone (960x1080 at 1900,0) lies outside the screen (1920x1080)");
  }
  // The monitor list is read again after the removal, and the remaining monitor must still be
  // grabbed correctly.
  screen->remove_monitor("ombrix-right");
  auto monitors = grab.monitors();
  ASSERT_TRUE(monitors) << monitors.error();
  EXPECT_EQ(monitors->size(), 1u);
  auto image = grab.grab(monitors->at(0));
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(shows_pattern(*image, 0, 0, 960, 1080));
}

// ---------------------------------------------------------------- on the GTK host

class X11CaptureCommands : public X11ScreenGrab {
 protected:
  void SetUp() override {
    X11ScreenGrab::SetUp();
    // A skip in the base class ends only the base's SetUp, so this one has to stop on its own
    // before it uses the screen.
    if (IsSkipped()) return;
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("ombrix-x11-capture-" + std::to_string(::getpid()));
    fw::GtkHostConfig config;
    config.page = page_config();
    config.assets = fw::embedded_assets();
    config.identifier = "com.kestrelwood.ombrix";
    config.data_dir = dir / "data";
    config.cache_dir = dir / "cache";
    auto services = std::make_shared<platform::Services>(platform::linux_services());
    // The host and the application's states get their services from this one shared object, so
    // both work with the same monitors source.
    config.monitors = services->monitors;
    auto host = fw::make_gtk_host(std::move(config));
    ASSERT_TRUE(host) << host.error();
    app = std::make_unique<fw::App>(std::move(*host), permission_tables());
    // The states are in place before the command handler is set, so no command can run without
    // them.
    manage_states(app->states());
    app->states().manage(services);
    capture::end_selections_when_monitors_change(*app);
    app->set_command_handler(dispatch_command);
  }
  void TearDown() override {
    // The application goes first, then the loop runs for 50 ms to let what is still pending
    // finish, and only then is the directory it was using removed.
    app.reset();
    pump_until([] { return false; }, 50ms);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The reply may come later, from the main loop, so the loop is pumped until it does. The result
  // is the value as JSON text, "error: " with the message, or "no answer" when the wait runs out.
  std::string call(const std::string& from, const std::string& name, Json args = Json::object()) {
    std::optional<fw::Outcome> out;
    app->handle_call(fw::Call{name, fw::CallArgs(std::move(args)), from, "ombrix://localhost",
                              fw::Reply([&](fw::AnswerText a) { out = fw::outcome_of(a); })});
    EXPECT_TRUE(pump_until([&] { return out.has_value(); }));
    if (!out) return "no answer";
    if (*out) return (*out)->dump();
    return "error: " + (out->error().is_string() ? out->error().get<std::string>() : out->error().dump());
  }

  // Where X has put a window of ours: its client area on the screen, and its
  // _NET_WM_STATE atoms.
  struct Placed {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> states;
  };
  std::optional<Placed> placed(Window xid) {
    Display* d = screen->dpy();
    XWindowAttributes a{};
    // A window that is not yet viewable counts as not placed, so callers can simply poll until a
    // value appears.
    if (!XGetWindowAttributes(d, xid, &a) || a.map_state != IsViewable) return std::nullopt;
    Placed p;
    Window child = 0;
    // The attributes give x and y relative to the parent, which may be a frame of the window
    // manager, so the client area's origin is translated to root coordinates instead.
    XTranslateCoordinates(d, xid, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child);
    p.width = a.width;
    p.height = a.height;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
      for (unsigned long i = 0; i < n; ++i) {
        // Xlib hands out 32-bit property items as an array of long, the size of Atom, so the data
        // can be indexed as atoms directly.
        char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[i]);
        p.states.emplace_back(name);
        XFree(name);
      }
      XFree(data);
    }
    return p;
  }
  Window active_window() {
    Display* d = screen->dpy();
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Stays 0 when the property is missing or empty, and no window has that id.
    Window w = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                           &type, &format, &n, &after, &data) == Success &&
        data) {
      if (n == 1) w = *reinterpret_cast<Window*>(data);
      XFree(data);
    }
    return w;
  }
  // Our windows titled `title`, by X id.
  std::vector<Window> windows_titled(const char* title) {
    std::vector<Window> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(l->data));
      // A window that is not realized has no GdkWindow and so no X id; it is left out.
      if (t && std::string_view(t) == title && gw) out.push_back(gdk_x11_window_get_xid(gw));
    }
    // Only the list belongs to the caller, not the windows in it.
    g_list_free(all);
    return out;
  }

  std::filesystem::path dir;
  std::unique_ptr<fw::App> app;
};

TEST_F(X11CaptureCommands, CaptureToBase64GrabsTheMonitorUnderTheCallingWindow) {
  fw::WindowDef def = main_window_def();
  ASSERT_TRUE(app->host().create_window(def));
  ASSERT_TRUE(app->host().set_position("main", {1200, 300}));  // on the right monitor
  // Waits until the host and the X server both report x = 1200. The grab picks its monitor by the
  // window's place, and 1200 lies in the right half, which starts at 960.
  ASSERT_TRUE(pump_until([&] {
    auto p = app->host().outer_position("main");
    auto w = windows_titled(def.title.c_str());
    return p && p->x == 1200 && !w.empty() && placed(w.front()) && placed(w.front())->x == 1200;
  }));
  auto answer = call("main", "capture_to_base64");
  // Parsing does not throw: an answer that starts with "error:" is not JSON, gives a discarded
  // value and fails the string check, which prints the start of it.
  auto text = Json::parse(answer, nullptr, false);
  ASSERT_TRUE(text.is_string()) << answer.substr(0, 300);
  auto image = test::decode_base64_png(text.get<std::string>());
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->width, 960u);
  ASSERT_EQ(image->height, 1080u);
  // Above the bar the screen shows the pattern.
  platform::RgbaImage top{960, 300, {image->pixels.begin(), image->pixels.begin() + 960 * 300 * 4}};
  // The first 960 x 300 x 4 bytes are the rows above the window at y = 300. The image's left edge
  // is screen column 960, hence the offset.
  EXPECT_TRUE(shows_pattern(top, 960, 0, 960, 300));
}

TEST_F(X11CaptureCommands, SelectionWindowsCoverEachMonitorAndHandBackTheCroppedArea) {
  ASSERT_TRUE(app->host().create_window(main_window_def()));
  app->events().page_listen("main", "captured-selection");
  std::vector<std::string> events;
  fw::ScopedListener listen(app->events(), app->events().listen("captured-selection", [&](const Json& payload) {
    // The encoded image is reduced to a marker, so the list of events stays short; anything that
    // is not a string is kept in full and would show up in the comparison.
    events.push_back(payload.is_string() ? "png" : payload.dump());
  }));

  EXPECT_EQ(call("main", "start_screen_capture"), "null");
  EXPECT_TRUE(app->state<capture::CaptureState>().overlay_active->load());
  auto windows = windows_titled("Screen Capture");
  ASSERT_EQ(windows.size(), 2u);
  // The window manager has had its say: one window sits exactly on each
  // monitor, above the rest, off the taskbar.
  auto where = [&] {
    std::vector<std::pair<std::string, Window>> out;
    for (Window xid : windows) {
      auto p = placed(xid);
      // Windows that are not placed yet are left out, so the list stays shorter than the expected
      // one and the wait goes on.
      if (!p) continue;
      out.emplace_back(std::to_string(p->width) + "x" + std::to_string(p->height) + "+" + std::to_string(p->x) + "+" +
                           std::to_string(p->y) +
                           (std::ranges::count(p->states, "_NET_WM_STATE_ABOVE") ? " above" : "") +
                           (std::ranges::count(p->states, "_NET_WM_STATE_SKIP_TASKBAR") ? " off-taskbar" : ""),
                       xid);
    }
    // Sorting by text puts "+0+0" before "+960+0", so the first entry is the left monitor's window
    // whatever order GTK lists them in.
    std::ranges::sort(out);
    return out;
  };
  const std::vector<std::string> want = {"960x1080+0+0 above off-taskbar", "960x1080+960+0 above off-taskbar"};
  std::vector<std::string> got;
  EXPECT_TRUE(pump_until([&] {
    // Cleared in each round, so when the wait fails, the message shows the last placement and not
    // a mixture of all of them.
    got.clear();
    for (const auto& [text, xid] : where()) got.push_back(text);
    return got == want;
  })) << testing::PrintToString(got);

  // The primary (left) monitor's window has the keyboard focus: Esc reaches its page.
  auto placed_now = where();
  ASSERT_EQ(placed_now.size(), 2u);
  EXPECT_TRUE(pump_until([&] { return active_window() == placed_now[0].second; })) << "active: " << active_window();

  // The grab was taken before the windows showed: the area is the pattern alone.
  auto answer = call("capture-overlay-1", "capture_selected_area",
                     {{"coords", {{"x", 900}, {"y", 1000}, {"width", 100}, {"height", 100}}}, {"monitorIndex", 1}});
  auto text = Json::parse(answer, nullptr, false);
  ASSERT_TRUE(text.is_string()) << answer.substr(0, 300);
  auto image = test::decode_base64_png(text.get<std::string>());
  ASSERT_TRUE(image) << image.error();
  // The selection runs over the monitor's edges and is cut to fit: from x 900 only 60 of the 100
  // columns remain before 960, and from y 1000 only 80 rows before 1080. Monitor 1 starts at
  // screen column 960, so the area begins at 1860.
  EXPECT_TRUE(shows_pattern(*image, 960 + 900, 1000, 60, 80));
  EXPECT_THAT(events, testing::ElementsAre("png"));
  // The windows go away through the main loop, so their absence is waited for, not checked right
  // after the answer.
  EXPECT_TRUE(pump_until([&] { return windows_titled("Screen Capture").empty(); }));
  EXPECT_FALSE(app->state<capture::CaptureState>().overlay_active->load());
}
