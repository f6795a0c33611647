// The start-at-log-in entry in a temporary XDG_CONFIG_HOME: the file written,
// the quoting of the program path (checked against GLib's own desktop-entry
// parsing), disable, is_enabled.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "extensions/autostart/autostart.hpp"
#include "extensions/autostart/desktop_entry.hpp"
#include "support/headless_app.hpp"

namespace {

using ombrix::Json;
namespace fw = ombrix::fw;
namespace fs = std::filesystem;
namespace autostart = ombrix::ext::autostart;

// Flattens an outcome to one text, so a single EXPECT_EQ covers success and failure and a mismatch
// prints the answer itself: a true result is "ok true", an empty one "ok null".
std::string shown(const fw::Outcome& o) { return o ? "ok " + o->dump() : "err " + o.error().dump(); }
std::string ok(const Json& v) { return "ok " + v.dump(); }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests change the environment before the app starts any thread.
class AutostartTest : public ::testing::Test {
 public:
  AutostartTest() {
    char tmpl[] = "/tmp/ombrix-autostart.XXXXXX";
    // mkdtemp writes the unique name over the X's, so the template is a writable array and not a
    // pointer to a literal.
    root = mkdtemp(tmpl);
    // Neither folder exists yet, so the first enable has to create the whole path. HOME moves too,
    // because the fallback cases resolve against it.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    setenv("HOME", (root / "home").c_str(), 1);               // NOLINT(concurrency-mt-unsafe)
  }
  ~AutostartTest() override {
    // With an error code, remove_all reports a failed clean-up here instead of throwing out of a
    // destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

 protected:
  void start_app(const fs::path& exe) {
    app.emplace(ombrix::test::AppSetup{
        .permissions = ombrix::test::admitting(
            {"plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled"})});
    // ASSERT_TRUE leaves only this helper when it fails; the calling test carries on.
    ASSERT_TRUE(autostart::register_autostart(app->app, {"Ombrix", exe}).has_value());
  }
  std::string call(const std::string& op) { return shown(app->outcome(op)); }
  fs::path entry() const { return root / "config/autostart/Ombrix.desktop"; }

  fs::path root;
  std::optional<ombrix::test::HeadlessApp> app;
};

TEST_F(AutostartTest, EnableWritesTheEntryDisableRemovesIt) {
  start_app("/opt/Ombrix/ombrix");
  EXPECT_EQ(call("plugin:autostart|is_enabled"), ok(false));
  EXPECT_EQ(call("plugin:autostart|disable"), ok(nullptr)) << "disabling without an entry succeeds";

  EXPECT_EQ(call("plugin:autostart|enable"), ok(nullptr));
  EXPECT_EQ(read_file(entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Ombrix\n"
            "Comment=Starts Ombrix at log-in\n"
            "Exec=\"/opt/Ombrix/ombrix\"\n"
            "Terminal=false\n"
            "StartupNotify=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(call("plugin:autostart|is_enabled"), ok(true));

  // Enabling again replaces the file and leaves no temporary file behind.
  EXPECT_EQ(call("plugin:autostart|enable"), ok(nullptr));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(entry().parent_path())) ++files;
  EXPECT_EQ(files, 1u);

  EXPECT_EQ(call("plugin:autostart|disable"), ok(nullptr));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(call("plugin:autostart|is_enabled"), ok(false));
}

// The Exec value, read back the way a session does it: unescape the string
// value, turn "%%" into "%", split with shell-like quoting.
std::vector<std::string> exec_argv(const fs::path& file) {
  GKeyFile* kf = g_key_file_new();
  std::vector<std::string> out;
  // GLib wants the error pointer null on entry. One variable serves three calls because each runs
  // only after the one before it succeeded. A failure is reported below and leaves the result
  // empty.
  GError* err = nullptr;
  if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, &err)) {
    gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", &err);
    if (exec) {
      std::string line;
      // The extra step passes over the second sign of a pair, so "100%%/%%f" becomes "100%/%f"; a
      // single sign is kept. p[1] is at worst the closing null.
      for (const char* p = exec; *p; ++p) {
        line += *p;
        if (p[0] == '%' && p[1] == '%') ++p;
      }
      gint argc = 0;
      gchar** argv = nullptr;
      if (g_shell_parse_argv(line.c_str(), &argc, &argv, &err)) {
        for (gint i = 0; i < argc; ++i) out.emplace_back(argv[i]);
        g_strfreev(argv);
      }
      g_free(exec);
    }
  }
  if (err) ADD_FAILURE() << err->message;
  g_clear_error(&err);
  g_key_file_free(kf);
  return out;
}

TEST_F(AutostartTest, ProgramPathIsQuotedByTheDesktopEntryRules) {
  struct Case {
    std::string exe;
    std::string exec_line;  // as written in the file
  };
  // Two layers of escaping add up. Quoting puts a backslash before double quotes, backticks,
  // dollar signs and backslashes, then the string value doubles each backslash: one backslash in
  // the path is two after quoting and four in the file. A line break belongs to the second layer
  // alone and becomes \n with one backslash.
  const Case cases[] = {
      {"/usr/bin/ombrix", R"(Exec="/usr/bin/ombrix")"},
      {"/home/a b/My Apps/ombrix", R"(Exec="/home/a b/My Apps/ombrix")"},
      {"/opt/say \"hi\"/ombrix", R"(Exec="/opt/say \\"hi\\"/ombrix")"},
      {"/opt/$HOME/`id`/ombrix", R"(Exec="/opt/\\$HOME/\\`id\\`/ombrix")"},
      {"/opt/100%/%f/ombrix", R"(Exec="/opt/100%%/%%f/ombrix")"},
      {"/opt/back\\slash/ombrix", R"(Exec="/opt/back\\\\slash/ombrix")"},
      {"/opt/it's;&|<>*?#()~/ombrix", R"(Exec="/opt/it's;&|<>*?#()~/ombrix")"},
      {"/opt/new\nline\ttab/ombrix", R"(Exec="/opt/new\nline\ttab/ombrix")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    ASSERT_TRUE(autostart::enable({"Ombrix", c.exe}).has_value());
    const auto text = read_file(entry());
    // The line breaks on both sides make the match cover a full line, so nothing may follow the
    // closing quote.
    EXPECT_NE(text.find("\n" + c.exec_line + "\n"), std::string::npos) << text;
    EXPECT_EQ(exec_argv(entry()), std::vector<std::string>{c.exe}) << "one argument: exactly the path";
  }
}

TEST_F(AutostartTest, ConfigFolderFallsBackToHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    fs::path expected;
  };
  // An empty or relative value counts as unset and leads to .config under HOME; only the absolute
  // one is used.
  const Case cases[] = {
      {nullptr, root / "home/.config/autostart/Ombrix.desktop"},
      {"", root / "home/.config/autostart/Ombrix.desktop"},
      {"relative/config", root / "home/.config/autostart/Ombrix.desktop"},
      {"/elsewhere/cfg", "/elsewhere/cfg/autostart/Ombrix.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);  // NOLINT(concurrency-mt-unsafe)
    else
      unsetenv("XDG_CONFIG_HOME");  // NOLINT(concurrency-mt-unsafe)
    EXPECT_EQ(autostart::entry_path("Ombrix"), c.expected);
  }
}

TEST_F(AutostartTest, RegistrationRefusesWhatCannotBeAnEntry) {
  ombrix::test::HeadlessApp a;
  // What a relative path means would depend on the working folder of whatever starts it at log-in.
  EXPECT_EQ(autostart::register_autostart(a.app, {"Ombrix", "ombrix"}).error(),
            "the program path \"ombrix\" is not absolute");
  // With the slash let through, this name would put the file one folder above autostart.
  EXPECT_EQ(autostart::register_autostart(a.app, {"../Ombrix", "/usr/bin/ombrix"}).error(),
            "invalid autostart entry name \"../Ombrix\"");
}

TEST_F(AutostartTest, EnableReportsAnUnwritableFolder) {
  fs::create_directories(root / "config");
  // A regular file in the folder's place makes creation fail even for root, which permission bits
  // would not stop. The temporary stream is closed at the end of this statement, before enable
  // runs.
  std::ofstream(root / "config/autostart") << "a file where the folder should be";
  auto r = autostart::enable({"Ombrix", "/usr/bin/ombrix"});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Failed to enable autostart: cannot create ")) << r.error();
}

}  // namespace
