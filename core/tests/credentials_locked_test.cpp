// The credential store against a keyring that is locked: a private D-Bus
// session with its own gnome-keyring (no display, so no unlock prompt can be
// answered). Reads fail with a clear text instead of answering "no item".
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "extensions/credentials/credentials.hpp"
#include "platform/linux/secret_store.hpp"
#include "support/headless_app.hpp"

namespace {

using ombrix::Json;
namespace fw = ombrix::fw;
namespace fs = std::filesystem;

// A child process we started; stopped (SIGTERM) and collected on destruction.
class Child {
 public:
  // A fresh Child holds no process: pid_ starts at -1, so stopping or destroying one that was
  // never started does nothing.
  Child() = default;
  // Two copies with the same pid would both signal and wait for it, and the second could hit an
  // unrelated process that had since been given that number.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // Starts argv with `env`; `stdin_fd`/`extra_fd` are given to the child as
  // fd 0 / fd 3 when not -1. Output goes to `log`.
  bool start(std::vector<std::string> argv, const std::vector<std::string>& env, const fs::path& log, int stdin_fd = -1,
             int extra_fd = -1) {
    // The child carries out these actions in the order they are added. Standard output must be
    // opened on the log before fd 2 is copied from it, or errors would still go to the parent's
    // stderr.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&fa, stdin_fd, 0);
    // A descriptor duplicated to a new number does not inherit close-on-exec. The child therefore
    // keeps fd 3 open even though callers create their pipes with O_CLOEXEC, while the original
    // pipe ends vanish at exec.
    if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&fa, extra_fd, 3);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    // posix_spawnp wants arrays of mutable char pointers ended by a null. argv is already a
    // private copy, but env is const, so its strings are copied first. Neither vector may change
    // once the pointers are taken.
    std::vector<std::string> env_copy = env;
    for (auto& s : env_copy) e.push_back(s.data());
    e.push_back(nullptr);
    int rc = posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns the error number directly. After a failure the pid's content cannot be
    // relied on, so it is reset to keep stop() from signalling it.
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  void stop() {
    // This guard matters beyond the idle case: kill with pid -1 would signal every process the
    // user may signal, and 0 the whole process group of the test.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Blocks until the child has exited, so a caller may delete the child's files afterwards and
    // no zombie remains.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// dbus-daemon + gnome-keyring-daemon in a temporary home, without DISPLAY.
class PrivateKeyring {
 public:
  PrivateKeyring() {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/ombrix-keyring.XXXXXX";
    root_ = mkdtemp(tmpl);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    const char* path = std::getenv("PATH");
    // The environment is built from nothing instead of copied, so the caller's DISPLAY and session
    // bus address do not reach the daemons. Only PATH is carried over, because the daemons are
    // started by bare name.
    env_ = {"HOME=" + (root_ / "home").native(), "XDG_RUNTIME_DIR=" + (root_ / "run").native(),
            "XDG_DATA_HOME=" + (root_ / "home/.local/share").native(),
            "XDG_CONFIG_HOME=" + (root_ / "home/.config").native(),
            std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  }
  ~PrivateKeyring() {
    // The keyring is a client of the bus, so it goes first. Both must be gone before the folder is
    // removed, since they could still write there. The members' own destructors would run only
    // after this body.
    keyring_.stop();
    bus_.stop();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(root_, ec);
  }

  // Starts both daemons; the keyring is created and unlocked with a password.
  std::string start() {
    // dbus-daemon writes its address to fd 3, the child's copy of the pipe's write end. The parent
    // closes its own write end before reading. Otherwise a daemon that died early would leave the
    // read blocked instead of at end of file.
    int addr[2];
    if (pipe2(addr, O_CLOEXEC) != 0) return "pipe failed";
    bool ok = bus_.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, env_,
                         root_ / "bus.log", -1, addr[1]);
    ::close(addr[1]);
    if (!ok) {
      ::close(addr[0]);
      return "cannot start dbus-daemon";
    }
    std::string line;
    // Reads single bytes up to the newline. End of file or an error also ends the loop, and if
    // nothing arrived the empty line is reported as a failure.
    char c;
    while (::read(addr[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(addr[0]);
    if (line.empty()) return "dbus-daemon printed no address";
    address_ = line;

    // With --unlock the keyring daemon takes the password from standard input up to end of file.
    // The 13 bytes are exactly "test-password" without newline or terminating zero, and closing
    // the write end marks the end.
    int pw[2];
    if (pipe2(pw, O_CLOEXEC) != 0) return "pipe failed";
    // The bus address goes into a copy, so env_ stays the common base without it.
    auto env = env_;
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    ok = keyring_.start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
                        root_ / "keyring.log", pw[0]);
    ::close(pw[0]);
    [[maybe_unused]] auto n = ::write(pw[1], "test-password", 13);
    ::close(pw[1]);
    if (!ok) return "cannot start gnome-keyring-daemon";
    // An empty string means success. It says only that both processes were started. Whether the
    // keyring already answers on the bus is checked by wait_for_secret_service().
    return {};
  }
  const std::string& address() const { return address_; }
  // What the daemons wrote, for a failure message.
  std::string logs() const {
    std::string out;
    for (const char* name : {"bus.log", "keyring.log"}) {
      // A log that does not exist yet reads as empty text, so its heading still appears and the
      // other log is not lost.
      std::ifstream in(root_ / name);
      out += std::string("--- ") + name + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }

 private:
  fs::path root_;
  std::vector<std::string> env_;
  std::string address_;
  Child bus_;
  Child keyring_;
};

// Asks the bus up to 200 times, 50 ms apart, whether the Secret Service name has an owner, which
// gives the daemon about 10 seconds plus the time of the calls. The session address must be in the
// environment beforehand, because GIO takes the bus from there.
bool wait_for_secret_service() {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  bool owned = false;
  for (int i = 0; i < 200 && !owned; ++i) {
    GVariant* r =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // A failed query yields null and counts as "not yet", so the loop simply tries again.
    if (r) {
      gboolean has = FALSE;
      g_variant_get(r, "(b)", &has);
      g_variant_unref(r);
      owned = has;
    }
    if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  g_object_unref(bus);
  return owned;
}

// Locks the keyring our items go to.
std::string lock_default_keyring() {
  // Returns an empty string once locked, otherwise the reason. The calls can also come back empty
  // without setting an error, so each step has a text of its own to fall back on.
  GError* err = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
  if (!svc) return err ? err->message : "no service";
  SecretCollection* c =
      secret_collection_for_alias_sync(svc, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &err);
  std::string result;
  if (!c) {
    result = err ? err->message : "no default collection";
  } else {
    GList* objects = g_list_append(nullptr, c);
    // The call returns how many objects were locked. One collection was passed, so anything but 1
    // is a failure.
    if (secret_service_lock_sync(svc, objects, nullptr, nullptr, &err) != 1) result = err ? err->message : "not locked";
    // Frees only the list nodes. The collection's reference is released separately on the next
    // line.
    g_list_free(objects);
    g_object_unref(c);
  }
  g_clear_error(&err);
  g_object_unref(svc);
  return result;
}

TEST(CredentialsLockedKeyring, ReadsSavesAndRemovalsFailClearly) {
  PrivateKeyring keyring;
  ASSERT_EQ(keyring.start(), "");
  // The process is pointed at this keyring before any client of it starts a thread.
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().c_str(), 1), 0);  // NOLINT(concurrency-mt-unsafe)
  unsetenv("DISPLAY");                                                             // NOLINT(concurrency-mt-unsafe)
  ASSERT_TRUE(wait_for_secret_service()) << keyring.logs();

  ombrix::test::HeadlessApp h(
      {.permissions =
           ombrix::test::admitting({"plugin:credentials|save", "plugin:credentials|get", "plugin:credentials|remove"}),
       .services = [](ombrix::platform::Services& s) { s.secrets = ombrix::platform::make_system_secret_store(); },
       .answer_limit = std::chrono::seconds(60)});
  ombrix::ext::credentials::register_credentials(h.app, h.services().secrets);

  auto call = [&](const std::string& op, Json args) { return h.outcome(op, std::move(args)); };

  const std::string secret = "sk-locked-away-987654";
  // Saving and reading back while the keyring is unlocked proves the setup works, so the failures
  // further down can only come from the lock.
  ASSERT_TRUE(call("plugin:credentials|save", {{"name", "openai"}, {"value", secret}}).has_value());
  ASSERT_EQ(call("plugin:credentials|get", {{"name", "openai"}}), fw::Outcome(Json(secret)));

  ASSERT_EQ(lock_default_keyring(), "");

  struct Case {
    const char* op;
    Json args;
    std::string expected;
  };
  // The "absent" row matters most: nothing was ever saved under that name, yet the answer must be
  // the same locked error as for "openai". While locked, the store cannot know whether an item
  // exists.
  const Case cases[] = {
      {"plugin:credentials|get", {{"name", "openai"}}, "Failed to read credential \"openai\": the keyring is locked"},
      {"plugin:credentials|get", {{"name", "absent"}}, "Failed to read credential \"absent\": the keyring is locked"},
      {"plugin:credentials|remove",
       {{"name", "openai"}},
       "Failed to remove credential \"openai\": the keyring is locked"},
      {"plugin:credentials|save",
       {{"name", "openai"}, {"value", secret}},
       "Failed to save credential \"openai\": the keyring is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
    auto outcome = call(c.op, c.args);
    ASSERT_FALSE(outcome.has_value()) << "must fail, got " << outcome->dump();
    // The whole text is compared, so a message that added the secret or other detail would fail
    // too.
    EXPECT_EQ(outcome.error().get<std::string>(), c.expected);
  }
}

}  // namespace
