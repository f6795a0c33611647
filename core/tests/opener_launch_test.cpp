// Opening links: the opener's open_url under its URL scope, the shell's open
// and open_uri. The launcher is replaced so that nothing starts; the tests
// see the argv that would have been run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "extensions/opener/opener.hpp"
#include "extensions/shell/shell.hpp"
#include "platform/linux/spawn.hpp"
#include "support/headless_app.hpp"

namespace {

using ombrix::Json;
using ombrix::Result;
namespace fw = ombrix::fw;
namespace opener = ombrix::ext::opener;
namespace shell = ombrix::ext::shell;

// Folds value and error into one string, so a single comparison checks both which way a call went
// and what it carried. An error is dumped as JSON, so a text error appears in quotes.
std::string shown(const fw::Outcome& o) { return o ? "ok " + o->dump() : "err " + o.error().dump(); }
std::string ok() { return "ok null"; }
// Dumps the text through Json as shown() does, so both sides get the same quotes and escapes.
std::string err(const std::string& text) { return "err " + Json(text).dump(); }

// The first list allows and the second, empty here, denies.
const fw::UrlScope kOpenerGlobalScope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};

class OpenerTest : public ::testing::Test {
 protected:
  // The order matters: the scope has to be in the permissions before they are moved into the app,
  // and both extensions can register only once the app and its services exist.
  void start(fw::UrlScope opener_scope = kOpenerGlobalScope) {
    auto t = ombrix::test::admitting({"plugin:opener|open_url", "plugin:shell|open"});
    t.global_scopes["opener"] = std::move(opener_scope);
    // The recorder goes in as the launch service here, and the two registrations below take it
    // from there, so calls through either extension end up in `launched`.
    h.emplace(ombrix::test::AppSetup{.permissions = std::move(t),
                                     .services = [this](ombrix::platform::Services& s) { s.launch = recorder(); }});
    opener::register_opener(h->app, h->services().launch);
    shell::register_shell(h->app, h->services().launch);
  }
  // The argv is recorded before launch_error is looked at, so a start that fails is listed in
  // `launched` too. The lambda keeps a pointer to the fixture and reads launch_error at each call,
  // which lets a test set it after start().
  opener::Launcher recorder() {
    return [this](const std::vector<std::string>& argv) -> Result<> {
      launched.push_back(argv);
      if (launch_error) return std::unexpected(*launch_error);
      return {};
    };
  }
  std::string call(const std::string& op, Json args) { return shown(h->outcome(op, std::move(args))); }

  std::vector<std::vector<std::string>> launched;
  std::optional<std::string> launch_error;
  // Declared last and so destroyed first: the recorder held by the app points at the members
  // above, which must still exist while the app goes away.
  std::optional<ombrix::test::HeadlessApp> h;
};

// The blank and the quotes in the first address must arrive unchanged, inside a single argument.
const char* const kOpenable[] = {
    "https://example.com/docs?q=a b&x=\"1\"",
    "http://localhost:11434/api",
    "mailto:someone@example.com?subject=Hi",
    "tel:+441234567890",
};

// The last entry is an allowed address behind a blank: nothing trims it, so it has to be refused
// as it stands.
const char* const kRefused[] = {
    "file:///etc/passwd",    "/etc/passwd", "javascript:alert(1)", "ftp://example.com/file", "ms-settings:sound", "",
    " https://example.com/",
};

TEST_F(OpenerTest, OpensLinkAddressesWithXdgOpen) {
  start();
  for (const char* url : kOpenable) {
    SCOPED_TRACE(url);
    // `launched` only grows, so it is emptied before each of the three ways in; otherwise the
    // exact comparison would also see the earlier starts.
    launched.clear();
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", url}}), ok());
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", url}}));

    launched.clear();
    EXPECT_EQ(call("plugin:shell|open", {{"path", url}}), ok());
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", url}}));

    launched.clear();
    // Called without an app or permissions, so this covers the check made by open_uri itself.
    EXPECT_TRUE(shell::open_uri(url, recorder()).has_value());
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", url}}));
  }
}

TEST_F(OpenerTest, RefusesOtherAddressesWithoutStartingAnything) {
  start();
  for (const char* url : kRefused) {
    SCOPED_TRACE(url);
    const std::string expected = std::string("Not allowed to open url ") + url;
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", url}}), err(expected));
    EXPECT_EQ(call("plugin:shell|open", {{"path", url}}), err(expected));
    auto direct = shell::open_uri(url, recorder());
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error(), expected);
  }
  // A NUL would shorten the argument handed to the program.
  const std::string with_nul = std::string("https://example.com/a") + '\0' + "b";
  // The string is built with operator+ on a char, which keeps the NUL and what follows it. Only
  // success is ruled out; the wording of the error is left open.
  EXPECT_FALSE(call("plugin:opener|open_url", {{"url", with_nul}}).starts_with("ok"));
  // Nothing clears `launched` in this test, so this one check covers every call above, the direct
  // ones included.
  EXPECT_TRUE(launched.empty());
}

TEST_F(OpenerTest, NeverRunsAProgramNamedByThePage) {
  start();
  // The address alone would pass the scope, so the refusal comes from `with`.
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}, {"with", "/bin/sh"}}),
            err("Not allowed to open url https://example.com/ with /bin/sh"));
  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://example.com/"}, {"with", "firefox"}}),
            err("Not allowed to open url https://example.com/ with firefox"));
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}, {"with", nullptr}}), ok())
      << "a null program means none";
  // The one start belongs to the null case; the two refused calls added nothing.
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(OpenerTest, TheCallsScopeNarrowsTheOpener) {
  // The blocked host matches both lists, which shows that a denial wins over an allowance. The tel
  // address, fine under the default scope, fails here because no pattern allows it.
  start(fw::UrlScope{{"https://*"}, {"https://blocked.example/*"}});
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}}), ok());
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "tel:123"}}), err("Not allowed to open url tel:123"));
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://blocked.example/x"}}),
            err("Not allowed to open url https://blocked.example/x"));
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(OpenerTest, ReportsAFailedStartAndBadArguments) {
  start();
  launch_error = "cannot start xdg-open: No such file or directory";
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}}),
            err("Failed to open https://example.com/: cannot start xdg-open: No such file or directory"));
  EXPECT_EQ(call("plugin:opener|open_url", Json::object()),
            err("invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing "
                "required key url"));
  EXPECT_EQ(call("plugin:shell|open", {{"path", 5}}),
            err("invalid args `path` for command `plugin:shell|open`: invalid type: integer `5`, expected a string"));
}

TEST(OpenerSpawn, PassesArgumentsVerbatimAndReportsAMissingProgram) {
  // Shell syntax in an argument is just text: the file gets exactly this name.
  char tmpl[] = "/tmp/ombrix-spawn.XXXXXX";
  // mkdtemp writes the final name into its argument, hence the writable array instead of a
  // literal.
  const std::filesystem::path dir = mkdtemp(tmpl);
  const auto target = dir / "a b $(id) `x`;*";
  ASSERT_TRUE(ombrix::platform::spawn_detached({"touch", target.native()}).has_value());
  // The child runs on its own after spawn_detached returns, so the file may appear later; 500
  // rounds of 10 ms wait up to 5 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(target); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(target));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // Together with the check above, a single entry shows that the name was not split or expanded
  // into further files here.
  EXPECT_EQ(entries, 1u);
  std::filesystem::remove_all(dir);

  // A program that cannot be found has to come back as an error from the call itself, since nobody
  // waits for the detached child.
  auto missing = ombrix::platform::spawn_detached({"ombrix-no-such-program"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "cannot start ombrix-no-such-program: No such file or directory");
}

}  // namespace
