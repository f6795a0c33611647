// The command router and argument reading, on the headless host.
#include <gtest/gtest.h>

#include <future>

#include "base/result.hpp"
#include "framework/args.hpp"
#include "framework/builtin_ops.hpp"
#include "support/headless_app.hpp"

using namespace ombrix;

namespace {

// The app with the event operations every page has.
struct Harness : test::HeadlessApp {
  Harness() { fw::register_builtin_ops(app); }
  // A call from `window` on `origin`.
  fw::Outcome call(const std::string& window, const std::string& name, Json args = Json::object(),
                   std::string origin = "ombrix://localhost") {
    // The origin defaults to the app's own pages, so a test names it only to play a foreign page.
    // Note that the window comes first here but after the arguments in call_and_wait.
    return test::call_and_wait(*host, name, std::move(args), window, std::chrono::seconds(10), std::move(origin));
  }
};

// Drops the value and keeps "ok" or the error text, so readers of different types can share one
// table of strings.
template <class T>
std::string outcome(const Result<T>& r) {
  return r ? std::string("ok") : r.error();
}

// Reads one argument the way a command body does.
std::string read_failure(Json args, std::string_view key, std::string_view type) {
  // The call is put together by hand, without host or router. The name "cmd" matters because it
  // appears in the error texts.
  fw::Call call{"cmd", fw::CallArgs(std::move(args)), "main", "ombrix://localhost", {}};
  if (type == "u32") return outcome(args::required<std::uint32_t>(call, key, args::as_u32));
  if (type == "i32") return outcome(args::required<std::int32_t>(call, key, args::as_i32));
  if (type == "u64") return outcome(args::required<std::uint64_t>(call, key, args::as_u64));
  if (type == "bool") return outcome(args::required<bool>(call, key, args::as_bool));
  if (type == "string") return outcome(args::required<std::string>(call, key, args::as_string));
  if (type == "string?") return outcome(args::optional<std::string>(call, key, args::as_string));
  // No row expects this text, so a mistyped type name in the table fails instead of passing
  // unnoticed.
  return "unknown type";
}

}  // namespace

TEST(Arguments, ValuesAreReadWithTheReadersReasons) {
  struct Case {
    Json args;
    const char* type;
    const char* expected;
  };
  const std::string pre = "invalid args `k` for command `cmd`: ";
  // The rows sit on the edges. 4294967295 is the largest u32 and passes, while 4294967296 and -1
  // are integers of the wrong value, not of the wrong type. 600.0 and 6e2 both parse as floating
  // point and are refused although they are whole. Null fails a required string but passes an
  // optional one, and arguments given as an array count as a missing key.
  const Case cases[] = {
      {{{"k", 600}}, "u32", "ok"},
      {{{"k", 4294967295u}}, "u32", "ok"},
      {{{"k", 600.5}}, "u32", "invalid type: floating point `600.5`, expected u32"},
      {Json::parse(R"({"k": 600.0})"), "u32", "invalid type: floating point `600.0`, expected u32"},
      {Json::parse(R"({"k": 6e2})"), "u32", "invalid type: floating point `600.0`, expected u32"},
      {{{"k", -1}}, "u32", "invalid value: integer `-1`, expected u32"},
      {{{"k", 4294967296ull}}, "u32", "invalid value: integer `4294967296`, expected u32"},
      {{{"k", "600"}}, "u32", "invalid type: string \"600\", expected u32"},
      {{{"k", -2147483648ll}}, "i32", "ok"},
      {{{"k", 2147483648ll}}, "i32", "invalid value: integer `2147483648`, expected i32"},
      {{{"k", 18446744073709551615ull}}, "u64", "ok"},
      {{{"k", true}}, "bool", "ok"},
      {{{"k", "true"}}, "bool", "invalid type: string \"true\", expected a boolean"},
      {{{"k", 1}}, "bool", "invalid type: integer `1`, expected a boolean"},
      {{{"k", nullptr}}, "string", "invalid type: null, expected a string"},
      {{{"k", Json::array()}}, "string", "invalid type: sequence, expected a string"},
      {{{"k", Json::object()}}, "string", "invalid type: map, expected a string"},
      {Json::object(), "string", "command cmd missing required key k"},
      {Json::array({"x"}), "string", "command cmd missing required key k"},
      {Json::object(), "string?", "ok"},
      {{{"k", nullptr}}, "string?", "ok"},
      {{{"k", 5}}, "string?", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    // Rows hold only the reason. For 600.5 the expected text becomes the prefix naming `k` and
    // `cmd`, followed by "invalid type: floating point `600.5`, expected u32".
    std::string want = std::string(c.expected) == "ok" ? "ok" : pre + c.expected;
    EXPECT_EQ(read_failure(c.args, "k", c.type), want) << c.args.dump() << " as " << c.type;
  }
}

TEST(Arguments, RawBytesFailEveryJsonArgument) {
  // A byte payload has no keys to look up, so the reader must report the kind of payload and not a
  // missing key.
  fw::Call call{"cmd", fw::CallArgs(fw::RawBytes{{1, 2}}), "main", "ombrix://localhost", {}};
  EXPECT_EQ(args::required<std::string>(call, "k", args::as_string).error(),
            "invalid args `k` for command `cmd`: command cmd expected a value for key k but the IPC call used a "
            "bytes payload");
}

TEST(Arguments, RecordsReadAsObjectsOrArrays) {
  struct Pair {
    std::uint64_t a = 0;
    bool b = false;
  };
  // The order of this list is part of the contract. In array form element 0 goes to a and element
  // 1 to b, and when several members are absent the first one listed is named, so {} reports `a`.
  const std::vector<args::Field<Pair>> fields{args::field("a", &Pair::a, args::as_u64),
                                              args::field("b", &Pair::b, args::as_bool)};
  // Turns a record into text to compare: a of 5 and b of true give "ok 5 true", and a failure
  // gives its message.
  auto read = [&](const char* text) {
    auto r = args::read_record<Pair>(Json::parse(text), "Pair", fields);
    return r ? "ok " + std::to_string(r->a) + (r->b ? " true" : " false") : r.error();
  };
  struct Case {
    const char* json;
    const char* expected;
  };
  // Array elements are read one after the other, so [-5] fails on its bad first value before the
  // missing second is noticed, while [5] gets as far as the length error. The two object rows with
  // bad members need a Json type that keeps member order. One that sorted its keys would report
  // `a` both times.
  const Case cases[] = {
      {R"({"a": 5, "b": true})", "ok 5 true"},
      {R"({"b": true, "extra": "x", "a": 5})", "ok 5 true"},
      {"[5, true]", "ok 5 true"},
      {R"({"b": true})", "missing field `a`"},
      {R"({})", "missing field `a`"},
      // The first bad member in the page's order wins.
      {R"({"b": 1, "a": -1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"a": -1, "b": 1})", "invalid value: integer `-1`, expected u64"},
      {"[5]", "invalid length 1, expected struct Pair with 2 elements"},
      {"[-5]", "invalid value: integer `-5`, expected u64"},
      {"[5, true, 1]", "invalid length 3, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct Pair"},
      {"null", "invalid type: null, expected struct Pair"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.json), c.expected) << c.json;
}

TEST(Router, CommandsAreFoundByExactName) {
  Harness h;
  // Arguments the command does not use are ignored, whether they come as an object or as an array.
  EXPECT_EQ(h.call("main", "get_app_version", {{"anything", 1}}).value(), "0.2.0");
  EXPECT_EQ(h.call("main", "get_app_version", Json::array({1, 2})).value(), "0.2.0");
  // Case and a trailing space both count, and the unknown name is repeated unchanged in the
  // answer, hence the two spaces in the next text.
  EXPECT_EQ(h.call("main", "Exit_App").error(), "Command Exit_App not found");
  EXPECT_EQ(h.call("main", "get_app_version ").error(), "Command get_app_version  not found");
  // Exit_App must not have been taken for exit_app: no exit code has been set.
  EXPECT_FALSE(h.host->exit_code());
}

TEST(Router, CoreCommandsNeedNoPermissionButExtensionsDo) {
  Harness h;
  // Selection windows may call every core command.
  EXPECT_EQ(h.call("capture-overlay-0", "get_app_version").value(), "0.2.0");
  // ... but no extension operation, event listening included.
  EXPECT_EQ(h.call("capture-overlay-0", "plugin:event|listen", {{"event", "x"}}).error(),
            "Command plugin:event|listen not allowed by ACL");
  // The same operation that was refused to the overlay, so the permission depends on the calling
  // window.
  EXPECT_TRUE(h.call("dashboard", "plugin:event|listen", {{"event", "x"}}).has_value());
  // Operations that pages never use are not admitted at all.
  for (const char* op : {"plugin:fs|read_file", "plugin:window|set_size", "plugin:window|hide",
                         "plugin:webview|internal_toggle_devtools", "plugin:event|emit"})
    EXPECT_EQ(h.call("main", op).error(), std::string("Command ") + op + " not allowed by ACL");
  // Pages from another origin get nothing.
  EXPECT_EQ(h.call("main", "plugin:event|listen", {{"event", "x"}}, "https://evil.example").error(),
            "Command plugin:event|listen not allowed by ACL");
  // Core commands skip the permission tables but not the origin check.
  EXPECT_EQ(h.call("main", "get_app_version", Json::object(), "https://evil.example").error(),
            "Command get_app_version not allowed by ACL");
}

TEST(Router, EventsReachListeningPagesAndNativeListenersInOrder) {
  Harness h;
  for (auto label : {"main", "dashboard"}) {
    fw::WindowDef def;
    def.label = label;
    ASSERT_TRUE(h.host->create_window(def));
  }
  // Only main listens at first, so the first ping reaches one page although both windows exist.
  ASSERT_TRUE(h.call("main", "plugin:event|listen", {{"event", "ping"}}).has_value());
  std::vector<Json> native;
  // The listener writes to native by reference. The guard is declared after native and so is
  // destroyed first, which keeps the listener from outliving the vector.
  fw::ScopedListener guard(h.app.events(), h.app.events().listen("ping", [&](const Json& p) { native.push_back(p); }));
  h.app.emit("ping", 1);
  h.app.emit("pong", 2);
  ASSERT_TRUE(h.call("dashboard", "plugin:event|listen", {{"event", "ping"}}).has_value());
  h.app.emit("ping", 3);
  ASSERT_TRUE(h.call("main", "plugin:event|unlisten", {{"event", "ping"}}).has_value());
  h.app.emit("ping", 4);
  guard.reset();
  h.app.emit("ping", 5);

  std::vector<std::pair<std::string, Json>> got;
  for (const auto& e : h.host->events()) got.emplace_back(e.window, e.payload);
  // Ping 1 reaches main alone and pong 2 nobody. Ping 3 reaches both pages, dashboard first
  // although main listened earlier. Ping 4 comes after main has stopped listening, and ping 5
  // after the native guard was reset, so native ends with 1, 3 and 4.
  std::vector<std::pair<std::string, Json>> want{
      {"main", 1}, {"dashboard", 3}, {"main", 3}, {"dashboard", 4}, {"dashboard", 5}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(native, (std::vector<Json>{1, 3, 4}));

  // Sent through a window: nothing when that window is missing.
  EXPECT_FALSE(h.app.emit_via("nope", "ping", 6));
  // The result tells whether the named window exists. The recorded events were compared before
  // this, so payload 7 does not disturb the list.
  EXPECT_TRUE(h.app.emit_via("dashboard", "ping", 7));
}

TEST(Router, TaskCommandsAnswerWhenTheyFinishNotInCallOrder) {
  // Two calls of one task command: the first waits until the second has answered.
  Harness h;
  // The shared future can be copied into the handler and on into each task. A plain future could
  // be neither copied nor waited on by several holders.
  std::promise<void> second_done;
  auto gate = second_done.get_future().share();
  h.app.set_command_handler([gate](fw::App& app, fw::Call& call) {
    // Returning false leaves the command to others. Returning true claims it, even though the
    // answer comes later from the task.
    if (call.name != "slow") return false;
    int n = fw::args_object(call.args).value("n", 0);
    // The reply is copied into the task because call is only a reference passed to this handler,
    // and the task may run after the handler has returned.
    app.runtime().spawn([reply = call.reply, n, gate](std::stop_token) {
      // The first call occupies its worker while it waits, so the runtime needs another worker for
      // the second call to finish.
      if (n == 1) gate.wait();
      reply.ok(n);
    });
    return true;
  });
  h.host->call_from("main", "slow", {{"n", 1}});
  h.host->call_from("main", "slow", {{"n", 2}});
  // The first answer can only be the second call's, since the gate is still closed. Opening it
  // before this wait would leave the order to chance.
  ASSERT_TRUE(h.host->wait_answers(1));
  second_done.set_value();
  ASSERT_TRUE(h.host->wait_answers(2));
  auto answers = h.host->answers();
  // Answers are kept in the order they arrived: n of 2 first, then 1.
  EXPECT_EQ(answers[0].outcome.value(), 2);
  EXPECT_EQ(answers[1].outcome.value(), 1);
}

TEST(Router, ExitAppEndsTheLoopWithCodeZero) {
  Harness h;
  EXPECT_TRUE(h.call("main", "exit_app").value().is_null());
  // The exit code is empty until an exit is requested, so comparing with 0 also proves that one
  // was.
  EXPECT_EQ(h.host->exit_code(), 0);
}
