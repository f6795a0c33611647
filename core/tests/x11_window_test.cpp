// The set-up step, the dashboard and the window commands on the real GTK host
// under an X server with a window manager (the test session's Xvfb + openbox).
// What the window manager made of our requests is read back over a separate
// X connection.
// gtest before Xlib: Xlib's macros (None, Bool) clash with gtest's names.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <brotli/encode.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "context/context.hpp"
#include "framework/app.hpp"
#include "framework/gtk/gtk_host.hpp"
#include "framework/main_thread.hpp"
#include "lib/dispatch.hpp"
#include "lib/managed_state.hpp"
#include "lib/setup.hpp"
#include "platform/linux/services.hpp"
#include "platform/linux/xtest_sender.hpp"

namespace ombrix::fw {
void PrintTo(const PhysicalPosition& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const PhysicalSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace ombrix::fw

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

// Runs the main loop until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {}
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void pump_for(std::chrono::milliseconds d) {
  pump_until([end = std::chrono::steady_clock::now() + d] { return std::chrono::steady_clock::now() > end; }, d + 1s);
}

// A one-page front end: tells the core every time it has (re)loaded, with
// when its load started and ended (ms, one clock for every page).
struct TestPage {
  std::string html =
      "<!doctype html><html><body style='background:#336'>"
      "<script>addEventListener('load', () => window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({"
      "cmd: 'page_loaded', args: {started: performance.timeOrigin, loaded: performance.timeOrigin + "
      "performance.now()}})));"
      // On the event "test:call" the page posts the event's message and tells
      // the core what came back: the answer, or the rejection's message as is.
      "window.__ombrix = Object.assign(window.__ombrix || {}, {emit(name, message) {"
      "  if (name !== 'test:call') return;"
      "  const post = (m) => window.webkit.messageHandlers.invoke.postMessage(m);"
      "  const heard = (args) => post(JSON.stringify({cmd: 'page_heard', args}));"
      "  post(message).then((answer) => heard({answer}), (err) => heard({rejected: err.message}));"
      "}});</script>"
      "</body></html>";
  std::vector<unsigned char> blob;
  fw::AssetIndexEntry entry{};
  TestPage() {
    std::size_t size = BrotliEncoderMaxCompressedSize(html.size());
    blob.resize(size);
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, html.size(),
                          reinterpret_cast<const uint8_t*>(html.data()), &size, blob.data());
    blob.resize(size);
    entry = {"/index.html", 0, size, html.size()};
  }
  fw::AssetTable table() const { return {std::span(&entry, 1), blob.data(), {}}; }
};

// Our own view of the X server, as another client sees it.
struct XView {
  Display* dpy = XOpenDisplay(nullptr);
  ~XView() {
    if (dpy) XCloseDisplay(dpy);
  }
  Atom atom(const char* name) const { return XInternAtom(dpy, name, False); }

  std::vector<Atom> atoms(Window w, const char* property) const {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(dpy, w, atom(property), 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
      auto* a = reinterpret_cast<Atom*>(data);
      out.assign(a, a + n);
      XFree(data);
    }
    return out;
  }
  bool has_state(Window w, const char* state) const {
    auto list = atoms(w, "_NET_WM_STATE");
    return std::ranges::find(list, atom(state)) != list.end();
  }
  Window active_window() const {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Window w = None;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type,
                           &format, &n, &after, &data) == Success &&
        data) {
      if (n == 1) w = *reinterpret_cast<Window*>(data);
      XFree(data);
    }
    return w;
  }
  // Where the client area is on the screen, and its size.
  std::optional<std::pair<fw::PhysicalPosition, fw::PhysicalSize>> geometry(Window w) const {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a)) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return std::pair{fw::PhysicalPosition{x, y},
                     fw::PhysicalSize{static_cast<uint32_t>(a.width), static_cast<uint32_t>(a.height)}};
  }
  // The top-left corner of the window manager's frame around `w`.
  std::optional<fw::PhysicalPosition> frame_position(Window w) const {
    Window root = None, parent = None, *children = nullptr;
    unsigned n = 0;
    for (;;) {
      if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return std::nullopt;
      if (children) XFree(children);
      if (parent == root) break;
      w = parent;
    }
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    return fw::PhysicalPosition{x, y};
  }
  bool viewable(Window w) const {
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
  }
  // What the title bar's close button does: ask the window manager to close it.
  void request_close(Window w) const {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom("_NET_CLOSE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 2;  // from a pager or the user
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy);
  }
};

// The X window of one of our toplevels, found by its title.
Window xid_of(const char* title) {
  Window found = None;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    const char* t = gtk_window_get_title(w);
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    if (t && std::string_view(t) == title && gw) found = gdk_x11_window_get_xid(gw);
  }
  g_list_free(all);
  return found;
}

// Another application with a focused text field.
struct Editor {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();
  Editor() {
    gtk_window_set_title(GTK_WINDOW(window), "editor");
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  }
  ~Editor() { gtk_widget_destroy(window); }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;
  bool focused() const {
    return pump_until([&] { return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(entry); });
  }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }
  bool shows(std::string_view expected) const {
    return pump_until([&] { return text() == expected; }, 5s);
  }
  void clear() { gtk_entry_set_text(GTK_ENTRY(entry), ""); }
};

// Presses and releases the key that gives "v" right now.
void type_v() {
  auto sender = platform::open_xtest_sender();
  ASSERT_TRUE(sender) << sender.error();
  platform::KeyboardSimulator keyboard(std::move(*sender));
  ASSERT_TRUE(keyboard.click(platform::Key::of(U'v')));
}

class X11Window : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run inside scripts/lib/test-session)";
    ASSERT_NE(x.dpy, nullptr);
    dir = std::filesystem::temp_directory_path() / ("ombrix-x11-" + std::to_string(::getpid()));
    fw::GtkHostConfig config;
    config.page = page_config();
    config.assets = page.table();
    config.identifier = "com.kestrelwood.ombrix";
    config.data_dir = dir / "data";
    config.cache_dir = dir / "cache";
    auto services = std::make_shared<platform::Services>(platform::linux_services());
    config.monitors = services->monitors;
    // The order of page loads is under test, not the limit that ends a slow
    // shown page's hold on hidden ones: on a loaded machine the web process
    // alone may take longer than the product's limit to start.
    config.hidden_page_wait = 10min;
    auto host = fw::make_gtk_host(std::move(config));
    ASSERT_TRUE(host) << host.error();
    app = std::make_unique<fw::App>(std::move(*host), permission_tables());
    manage_states(app->states());
    app->states().manage(services);
    app->set_command_handler([this](fw::App& a, fw::Call& call) {
      if (call.name == "page_loaded") {
        ++loads[call.window];
        const Json& times = fw::args_object(call.args);
        load_times[call.window] = {times.value("started", 0.0), times.value("loaded", 0.0)};
        call.reply.ok();
        return true;
      }
      if (call.name == "page_heard") {
        page_said.push_back(fw::args_object(call.args));
        call.reply.ok();
        return true;
      }
      if (call.name == "test_reject") {
        call.reply.err(rejection);
        return true;
      }
      return dispatch_command(a, call);
    });
    ASSERT_TRUE(app->host().create_window(main_window_def()));
    auto r = setup_app(*app, {"Ombrix", std::filesystem::path("/usr/bin/ombrix"), services->hotkeys});
    ASSERT_TRUE(r) << r.error();
    overlay = xid_of("Ombrix - AI Assistant");
    ASSERT_NE(overlay, None);
    ASSERT_TRUE(pump_until([&] { return x.viewable(overlay); }));
  }
  void TearDown() override {
    app.reset();
    pump_for(50ms);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string call(const std::string& from, const std::string& name, Json args = Json::object()) {
    std::optional<fw::Outcome> out;
    app->handle_call(fw::Call{name, fw::CallArgs(std::move(args)), from, "ombrix://localhost",
                              fw::Reply([&](fw::AnswerText a) { out = fw::outcome_of(a); })});
    EXPECT_TRUE(pump_until([&] { return out.has_value(); }));
    if (!out) return "no answer";
    if (*out) return (*out)->dump();
    return "error: " + (out->error().is_string() ? out->error().get<std::string>() : out->error().dump());
  }
  // Waits for the window manager to settle on a geometry.
  bool lands_at(Window w, fw::PhysicalPosition pos, std::optional<fw::PhysicalSize> size = std::nullopt) {
    return pump_until([&] {
      auto g = x.geometry(w);
      return g && g->first == pos && (!size || g->second == *size);
    });
  }
  std::string where(Window w) {
    auto g = x.geometry(w);
    if (!g) return "gone";
    return std::to_string(g->first.x) + "," + std::to_string(g->first.y) + " " + std::to_string(g->second.width) + "x" +
           std::to_string(g->second.height);
  }

  XView x;
  TestPage page;
  std::filesystem::path dir;
  std::unique_ptr<fw::App> app;
  std::map<std::string, int> loads;
  std::map<std::string, std::pair<double, double>> load_times;  // the last load's start and end
  Window overlay = None;
  const std::string kNull = "null";
  std::vector<Json> page_said;  // what the page said came back from its calls
  std::string rejection;        // what test_reject answers
};

}  // namespace

TEST_F(X11Window, TheOverlayLandsTopCentreOffTheTaskbarAndKeepsAboveOnRequest) {
  int screen_width = DisplayWidth(x.dpy, DefaultScreen(x.dpy));
  fw::PhysicalPosition expected{(screen_width - 600) / 2, 54};
  EXPECT_TRUE(lands_at(overlay, expected, fw::PhysicalSize{600, 54})) << where(overlay);
  EXPECT_TRUE(pump_until([&] { return x.has_state(overlay, "_NET_WM_STATE_SKIP_TASKBAR"); }));
  EXPECT_FALSE(x.has_state(overlay, "_NET_WM_STATE_ABOVE"));

  EXPECT_EQ(call("main", "set_always_on_top", {{"enabled", true}}), kNull);
  EXPECT_TRUE(pump_until([&] { return x.has_state(overlay, "_NET_WM_STATE_ABOVE"); }));
  EXPECT_EQ(call("main", "set_app_icon_visibility", {{"visible", true}}), kNull);
  EXPECT_TRUE(pump_until([&] { return !x.has_state(overlay, "_NET_WM_STATE_SKIP_TASKBAR"); }));
  EXPECT_EQ(call("main", "set_always_on_top", {{"enabled", false}}), kNull);
  EXPECT_TRUE(pump_until([&] { return !x.has_state(overlay, "_NET_WM_STATE_ABOVE"); }));
  EXPECT_EQ(call("main", "set_app_icon_visibility", {{"visible", false}}), kNull);
  EXPECT_TRUE(pump_until([&] { return x.has_state(overlay, "_NET_WM_STATE_SKIP_TASKBAR"); }));
}

TEST_F(X11Window, MoveWindowStepsFromWhereTheLastMoveLeftIt) {
  ASSERT_TRUE(lands_at(overlay, {660, 54})) << where(overlay);
  // Back to back, before the window manager has answered: each step starts
  // from the position the one before asked for.
  EXPECT_EQ(call("main", "move_window", {{"direction", "right"}, {"step", 10}}), kNull);
  EXPECT_EQ(call("main", "move_window", {{"direction", "right"}, {"step", 10}}), kNull);
  EXPECT_EQ(call("main", "move_window", {{"direction", "down"}, {"step", 30}}), kNull);
  EXPECT_TRUE(lands_at(overlay, {680, 84})) << where(overlay);
  pump_for(100ms);  // configure events of the moves have all come in
  EXPECT_EQ(call("main", "move_window", {{"direction", "up"}, {"step", 12}}), kNull);
  EXPECT_TRUE(lands_at(overlay, {680, 72})) << where(overlay);

  // Steps at a held key's pace, with the window manager's answers coming in between.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(call("main", "move_window", {{"direction", "left"}, {"step", 5}}), kNull);
    pump_for(std::chrono::milliseconds(i % 4));
  }
  EXPECT_TRUE(lands_at(overlay, {530, 72})) << where(overlay);
  EXPECT_EQ(app->host().outer_position("main").value_or(fw::PhysicalPosition{-1, -1}), (fw::PhysicalPosition{530, 72}));
}

TEST_F(X11Window, SetWindowHeightResizesTheCallingWindow) {
  ASSERT_TRUE(lands_at(overlay, {660, 54}, fw::PhysicalSize{600, 54})) << where(overlay);
  EXPECT_EQ(call("main", "set_window_height", {{"height", 600}}), kNull);
  EXPECT_TRUE(lands_at(overlay, {660, 54}, fw::PhysicalSize{600, 600})) << where(overlay);
  EXPECT_EQ(call("main", "set_window_height", {{"height", 78}}), kNull);
  EXPECT_TRUE(lands_at(overlay, {660, 54}, fw::PhysicalSize{600, 78})) << where(overlay);
  EXPECT_EQ(call("main", "set_window_height", {{"height", 0}}),
            "error: Failed to resize window: cannot show a window of 600 x 0");
}

TEST_F(X11Window, ContentProtectionCannotBeHadOnX11) {
  EXPECT_EQ(call("main", "set_content_protected", {{"enabled", true}}),
            "error: Failed to set content protected: not supported on this display server");
  EXPECT_EQ(call("main", "set_content_protected", {{"enabled", false}}), kNull);
}

TEST_F(X11Window, TheDashboardOpensTogglesAndOnlyHidesWhenClosed) {
  EXPECT_EQ(app->host().is_visible("dashboard").value_or(true), false);
  Window dash = xid_of("Ombrix - Dashboard");
  ASSERT_NE(dash, None);
  EXPECT_FALSE(x.viewable(dash));

  EXPECT_EQ(call("main", "open_dashboard"), kNull);
  ASSERT_TRUE(pump_until([&] { return x.viewable(dash); }));
  EXPECT_TRUE(pump_until([&] {
    auto g = x.geometry(dash);
    return g && g->second == fw::PhysicalSize{800, 600};
  })) << where(dash);
  // Centred on the screen, give or take the window manager's title bar.
  auto g = x.geometry(dash);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->first.x + 400, DisplayWidth(x.dpy, DefaultScreen(x.dpy)) / 2, 4) << where(dash);
  EXPECT_NEAR(g->first.y + 300, DisplayHeight(x.dpy, DefaultScreen(x.dpy)) / 2, 32) << where(dash);
  EXPECT_TRUE(pump_until([&] { return x.active_window() == dash; })) << "focus is on " << x.active_window();
  ASSERT_TRUE(pump_until([&] { return loads["dashboard"] == 1; }));

  EXPECT_EQ(call("main", "toggle_dashboard"), kNull);
  EXPECT_TRUE(pump_until([&] { return !x.viewable(dash); }));
  EXPECT_EQ(call("main", "toggle_dashboard"), kNull);
  EXPECT_TRUE(pump_until([&] { return x.viewable(dash); }));

  x.request_close(dash);
  EXPECT_TRUE(pump_until([&] { return !x.viewable(dash); }));
  EXPECT_EQ(app->host().is_visible("dashboard").value_or(true), false);
  EXPECT_EQ(call("dashboard", "open_dashboard"), kNull);
  EXPECT_TRUE(pump_until([&] { return x.viewable(dash); }));
  EXPECT_EQ(xid_of("Ombrix - Dashboard"), dash);  // the same window, the same page
  pump_for(300ms);
  EXPECT_EQ(loads["dashboard"], 1);
}

// The two views share one web process: the hidden dashboard's page must not
// hold back the overlay's first paint, yet it loads without being shown.
TEST_F(X11Window, TheHiddenDashboardsPageLoadsOnceTheOverlaysPageHasLoaded) {
  ASSERT_TRUE(pump_until([&] { return loads["dashboard"] == 1; }));
  ASSERT_EQ(loads["main"], 1);
  // Allowing for the clock's 1 ms grain.
  EXPECT_GE(load_times["dashboard"].first + 1, load_times["main"].second)
      << "the dashboard's page started loading before the overlay's had loaded";
  EXPECT_EQ(app->host().is_visible("dashboard").value_or(true), false);
  pump_for(300ms);
  EXPECT_EQ(loads["main"], 1);
  EXPECT_EQ(loads["dashboard"], 1);
}

// JavaScriptCore freezes its options once it has answered a page in this
// process: a second host in the same process starts all the same.
TEST_F(X11Window, ASecondHostStartsAfterTheFirstHasAnsweredItsPage) {
  ASSERT_TRUE(pump_until([&] { return loads["main"] == 1; }));
  TearDown();
  loads.clear();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(pump_until([&] { return loads["main"] == 1; }));
}

// A rejection reaches the page whole: a NUL inside does not end it, bytes
// that are not UTF-8 become U+FFFD instead of emptying it. The page gets the
// text as JSON text, which its transport reads back.
TEST_F(X11Window, ARejectionsTextReachesThePageWhole) {
  ASSERT_TRUE(pump_until([&] { return loads["main"] == 1; }));
  const Json call = {{"cmd", "test_reject"}, {"args", Json::object()}};
  struct Case {
    std::string posted;  // what the page posts
    std::string text;    // what the command rejects with
    std::string read;    // what the page reads back from the rejection
  };
  const Case cases[] = {
      {call.dump(), std::string("before\0after", 12), std::string("before\0after", 12)},
      {call.dump(), "not UTF-8: \xff", "not UTF-8: \xef\xbf\xbd"},
      {call.dump(), "", ""},
      // The call's own text is read with its length: after a NUL is not after its end.
      {call.dump() + std::string(1, '\0') + "junk", "the command ran", "malformed call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    page_said.clear();
    rejection = c.text;
    app->host().deliver_event("main", "test:call", Json(c.posted));
    ASSERT_TRUE(pump_until([&] { return !page_said.empty(); }));
    ASSERT_TRUE(page_said[0].contains("rejected")) << page_said[0].dump();
    Json read = Json::parse(page_said[0]["rejected"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(read.is_string()) << page_said[0].dump();
    EXPECT_EQ(read.get<std::string>(), c.read);
  }
}

TEST_F(X11Window, ClosingAndDestroyingAWindowReachTheEventBus) {
  std::vector<std::string> heard;
  std::vector<fw::ScopedListener> listeners;
  for (const char* name : {fw::kWindowCloseRequested, fw::kWindowDestroyed})
    listeners.emplace_back(app->events(), app->events().listen(name, [&heard, name](const Json& payload) {
      heard.push_back(std::string(name) + " " + payload.dump());
    }));
  EXPECT_EQ(call("main", "open_dashboard"), kNull);
  Window dash = xid_of("Ombrix - Dashboard");
  ASSERT_TRUE(pump_until([&] { return x.viewable(dash); }));

  x.request_close(dash);  // the dashboard only hides
  ASSERT_TRUE(pump_until([&] { return !x.viewable(dash); }));
  EXPECT_EQ(heard, std::vector<std::string>{R"(window-close-requested {"label":"dashboard"})"});
  ASSERT_TRUE(app->host().destroy("dashboard"));
  EXPECT_EQ(heard.back(), R"(window-destroyed {"label":"dashboard"})");
  EXPECT_FALSE(app->host().has_window("dashboard"));
}

// The window manager may still be placing the window, so the answer is not
// compared with a later read: what counts is where the call ran and that it
// answered.
TEST_F(X11Window, ATaskReachesWindowsThroughTheMainThread) {
  const auto main_thread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id ran_on;
  std::optional<Result<fw::PhysicalPosition>> seen;
  std::jthread task([&](std::stop_token stop) {
    fw::Host& host = app->host();
    auto r = fw::call_on_main(host, stop, [&] {
      ran_on = std::this_thread::get_id();
      return host.outer_position("main");
    });
    if (r) seen = *r;
    done = true;
  });
  ASSERT_TRUE(pump_until([&] { return done.load(); }));
  task.join();
  EXPECT_EQ(ran_on, main_thread);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(*seen) << seen->error();
}

#ifndef NDEBUG
TEST_F(X11Window, DebugBuildsStopAWindowCallFromAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([&] { (void)app->host().is_visible("main"); }).join(),
               "is_visible called off the main thread");
}
#endif

TEST_F(X11Window, APositionReadBackIsTheFrameSoADecoratedWindowStaysPut) {
  EXPECT_EQ(call("main", "open_dashboard"), kNull);
  Window dash = xid_of("Ombrix - Dashboard");
  ASSERT_TRUE(pump_until([&] { return x.viewable(dash); }));
  pump_for(300ms);
  auto frame = x.frame_position(dash);
  auto client = x.geometry(dash);
  ASSERT_TRUE(frame && client);
  ASSERT_NE(frame, client->first) << "the window manager gave the dashboard no title bar";
  auto pos = app->host().outer_position("dashboard");
  ASSERT_TRUE(pos);
  EXPECT_EQ(*pos, *frame);
  // Moving it by a step moves the frame by exactly that step.
  const fw::PhysicalPosition moved{pos->x + 10, pos->y + 10};
  ASSERT_TRUE(app->host().set_position("dashboard", moved));
  EXPECT_TRUE(pump_until([&] { return x.frame_position(dash) == moved; }));
  pump_for(300ms);
  EXPECT_EQ(x.frame_position(dash), moved);
  EXPECT_EQ(app->host().outer_position("dashboard").value_or(fw::PhysicalPosition{-1, -1}), moved);
}

TEST_F(X11Window, SimulatePastePutsTheClipboardIntoTheFocusedApplication) {
  Editor editor;
  ASSERT_TRUE(editor.focused());
  const char* text = "pasted by Ombrix — ünïcode ✓";
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
  EXPECT_EQ(call("main", "simulate_paste"), kNull);
  EXPECT_TRUE(editor.shows(text)) << "entry holds \"" << editor.text() << "\"";

  // Ctrl is up again: a plain key now types a letter instead of a shortcut.
  editor.clear();
  type_v();
  EXPECT_TRUE(editor.shows("v")) << "entry holds \"" << editor.text() << "\"";
}

TEST_F(X11Window, SimulatePasteUsesTheKeyOfVInTheActiveLayoutGroup) {
  // Second group Dvorak, where "v" sits on the key that gives "." in QWERTY.
  if (std::system("setxkbmap -layout us,us -variant ,dvorak") != 0) GTEST_SKIP() << "setxkbmap is missing";
  struct Restore {
    Display* dpy;
    ~Restore() {
      XkbLockGroup(dpy, XkbUseCoreKbd, 0);
      XSync(dpy, False);
      if (std::system("setxkbmap -layout us") != 0) ADD_FAILURE() << "could not restore the keyboard layout";
    }
  } restore{x.dpy};
  ASSERT_TRUE(XkbLockGroup(x.dpy, XkbUseCoreKbd, 1));
  XSync(x.dpy, False);
  pump_for(100ms);

  Editor editor;
  ASSERT_TRUE(editor.focused());
  type_v();
  EXPECT_TRUE(editor.shows("v")) << "entry holds \"" << editor.text() << "\"";
  editor.clear();
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "through Dvorak", -1);
  EXPECT_EQ(call("main", "simulate_paste"), kNull);
  EXPECT_TRUE(editor.shows("through Dvorak")) << "entry holds \"" << editor.text() << "\"";
}
