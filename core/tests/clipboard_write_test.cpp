// Writing the clipboard under Xvfb: the text is read back in this process and
// by another program (this test binary started in reader mode) while we own it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "extensions/clipboard/clipboard.hpp"
#include "platform/linux/gtk_clipboard.hpp"
#include "support/headless_app.hpp"

namespace {

using ombrix::Json;
namespace fw = ombrix::fw;
namespace clipboard = ombrix::ext::clipboard;

constexpr const char* kReaderFlag = "OMBRIX_CLIPBOARD_READER";

std::string clipboard_text() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string out = text ? text : "(none)";
  g_free(text);
  return out;
}

// What another X client reads from the clipboard. Our main loop keeps
// running meanwhile, so that we can serve the request.
std::string clipboard_text_in_other_process() {
  gchar* argv[] = {const_cast<gchar*>("/proc/self/exe"), nullptr};
  gchar** envp = g_environ_setenv(g_get_environ(), kReaderFlag, "1", TRUE);
  GPid pid = 0;
  gint out_fd = -1;
  GError* err = nullptr;
  bool started = g_spawn_async_with_pipes(nullptr, argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                          nullptr, &out_fd, nullptr, &err);
  g_strfreev(envp);
  if (!started) {
    std::string msg = err->message;
    g_error_free(err);
    return "(spawn failed: " + msg + ")";
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_child_watch_add(
      pid,
      [](GPid p, gint, gpointer l) {
        g_spawn_close_pid(p);
        g_main_loop_quit(static_cast<GMainLoop*>(l));
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);

  std::string output;
  char buf[4096];
  for (ssize_t n; (n = read(out_fd, buf, sizeof buf)) > 0;) output.append(buf, static_cast<std::size_t>(n));
  close(out_fd);
  auto begin = output.find("<<<");
  auto end = output.rfind(">>>");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return "(no answer: " + output + ")";
  return output.substr(begin + 3, end - begin - 3);
}

// Started with kReaderFlag set, this program only prints what it reads from
// the clipboard and exits before any test runs.
const bool kReaderRun = [] {
  if (!std::getenv(kReaderFlag)) return false;
  if (!gtk_init_check(nullptr, nullptr)) std::_Exit(2);
  std::printf("<<<%s>>>", clipboard_text().c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

class ClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display"; }

  ClipboardTest() { clipboard::register_clipboard(h.app, h.services().clipboard); }
  fw::Outcome write(Json args) { return h.outcome("plugin:clipboard|write_text", std::move(args)); }

  // The desktop's own clipboard.
  ombrix::test::HeadlessApp h{
      {.permissions = ombrix::test::admitting({"plugin:clipboard|write_text"}),
       .services = [](ombrix::platform::Services& s) { s.clipboard = ombrix::platform::write_gtk_clipboard; }}};
};

TEST_F(ClipboardTest, WrittenTextIsServedToOtherPrograms) {
  const std::string text = "Answer: ünïcødé 🙂\nsecond line\twith tab";
  ASSERT_TRUE(write({{"text", text}}).has_value());
  EXPECT_EQ(clipboard_text(), text);
  EXPECT_EQ(clipboard_text_in_other_process(), text);

  ASSERT_TRUE(ombrix::platform::write_gtk_clipboard("replaced").has_value());
  EXPECT_EQ(clipboard_text(), "replaced");
  EXPECT_EQ(clipboard_text_in_other_process(), "replaced");

  ASSERT_TRUE(write({{"text", ""}}).has_value());
  EXPECT_EQ(clipboard_text(), "");
}

TEST_F(ClipboardTest, TextArgumentIsRequired) {
  auto o = write(Json::object());
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error(),
            "invalid args `text` for command `plugin:clipboard|write_text`: command "
            "plugin:clipboard|write_text missing required key text");
}

}  // namespace
