// The HTTP fetch bridge, driven through the framework as a page would, against
// real HTTP servers on 127.0.0.1.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "extensions/http/base64.hpp"
#include "extensions/http/http_extension.hpp"
#include "support/headless_app.hpp"
#include "support/loopback_http_server.hpp"

namespace {

using namespace ombrix;
namespace http = ombrix::ext::http;
using test::Gate;
using test::HttpRequest;
using test::HttpResponder;
using test::LoopbackHttpServer;
using ::testing::AnyOf;
using ::testing::HasSubstr;

// An upper limit for things that should happen promptly; a passing test does not wait this long,
// and a broken one fails instead of hanging.
constexpr auto kWait = std::chrono::seconds(10);

// Admits the four fetch commands and limits the URLs they may reach. The 1 passed here and the
// index of `command_scopes` below must agree, as that number ties the scope to the admitted
// commands.
fw::PermissionTables bridge_tables() {
  auto t = ombrix::test::admitting(
      {"plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_read_body", "plugin:http|fetch_cancel"}, 1);
  t.command_scopes[1] = fw::UrlScope{{"http://**", "https://**"}, {"http://127.0.0.1:*/private/*"}};
  return t;
}

// Invalid base64 marks the test as failed and yields an empty string, so the caller can carry on.
std::string text_of(const Json& b64) {
  auto bytes = http::base64_decode(b64.get<std::string>());
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The length comes from the view, so zero bytes in the middle are encoded like any others.
std::string as_base64(std::string_view s) {
  return http::base64_encode(std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size()));
}

// A page's `clientConfig`, built up from a URL.
struct FetchArgs {
  std::string method = "GET";
  std::string url;
  // A list of pairs rather than a map, so order and repeated names are kept.
  std::vector<std::pair<std::string, std::string>> headers;
  // No value is sent as JSON null, which differs from an empty string, a body of zero length.
  std::optional<std::string> body;
  std::optional<int> connect_timeout_ms;

  // This and the other `with_` methods change a copy, so calls can be chained and the object they
  // start from stays as it was.
  FetchArgs with_method(std::string m) const {
    auto a = *this;
    a.method = std::move(m);
    return a;
  }
  // Appends without looking for the name, so using one name twice sends two headers.
  FetchArgs with_header(std::string name, std::string value) const {
    auto a = *this;
    a.headers.emplace_back(std::move(name), std::move(value));
    return a;
  }
  // Takes an optional so that a table of cases can pass its "no body" straight through.
  FetchArgs with_body(std::optional<std::string> b) const {
    auto a = *this;
    a.body = std::move(b);
    return a;
  }
  FetchArgs with_connect_timeout(int ms) const {
    auto a = *this;
    a.connect_timeout_ms = ms;
    return a;
  }
};

FetchArgs to(std::string url) {
  FetchArgs a;
  a.url = std::move(url);
  return a;
}

// Fields not named here keep their defaults. The idle limit defaults to five minutes, far longer
// than a test runs, so requests are not dropped unless a test asks for it.
http::HttpLimits limits_with(std::size_t max_unread, std::chrono::milliseconds idle_limit = std::chrono::minutes(5)) {
  http::HttpLimits l;
  l.max_unread = max_unread;
  l.idle_limit = idle_limit;
  return l;
}

// The main window's page, talking to the bridge.
class Page {
 public:
  explicit Page(http::HttpLimits limits = {}) { http::register_http(app_.app, limits); }

  // Sends a call without waiting for its answer.
  void send(const std::string& op, Json args) { app_.host->call_from("main", "plugin:http|" + op, std::move(args)); }

  // Sends a call and waits for its answer (no other call may be waiting).
  fw::Outcome call(const std::string& op, Json args) { return app_.outcome("plugin:http|" + op, std::move(args)); }

  // The answer to the call named `op` among the answers after the first `skip`,
  // once `total` answers have arrived.
  fw::Outcome answer_to(const std::string& op, std::size_t skip, std::size_t total) {
    // Not fatal: after a timeout the search below still runs over what did arrive and may end in
    // "no answer".
    EXPECT_TRUE(app_.host->wait_answers(total, kWait));
    // Two waiting calls may be answered in either order, so the answer is found by its name and
    // not by its position.
    auto all = app_.host->answers();
    for (std::size_t i = skip; i < all.size(); ++i)
      if (all[i].name == "plugin:http|" + op) return all[i].outcome;
    return std::unexpected(Json("no answer"));
  }
  // Take this count before sending and pass it as `skip`, or an earlier answer with the same name
  // would be found first. With 3 answers so far and two calls sent, that is skip 3 and total 5.
  std::size_t answer_count() const { return app_.host->answers().size(); }

  fw::Outcome fetch(const FetchArgs& f) {
    // Starts as an explicit array, so a request without headers sends [] and not null.
    Json headers = Json::array();
    // Since `headers` is an array, the braces append a two-element array, ["name", "value"].
    for (const auto& [n, v] : f.headers) headers.push_back({n, v});
    return call("fetch", {{"clientConfig",
                           {{"method", f.method},
                            {"url", f.url},
                            {"headers", headers},
                            {"data", f.body ? Json(as_base64(*f.body)) : Json(nullptr)},
                            {"connectTimeout", f.connect_timeout_ms ? Json(*f.connect_timeout_ms) : Json(nullptr)}}}});
  }
  // Returns the request id that the other commands need. On a refusal it records a failure and
  // returns 0, so use `fetch` directly where an error is expected.
  std::uint64_t start(const FetchArgs& f) {
    auto rid = fetch(f);
    EXPECT_TRUE(rid.has_value()) << rid.error().dump();
    return rid ? rid->get<std::uint64_t>() : 0;
  }
  fw::Outcome head(std::uint64_t rid) { return call("fetch_send", {{"rid", rid}}); }
  fw::Outcome read(std::uint64_t rid) { return call("fetch_read_body", {{"rid", rid}}); }

  // Reads to the end; the number of reads it took goes to `reads`.
  std::string read_all(std::uint64_t rid, int* reads = nullptr) {
    std::string body;
    // Counts from 1 so that the read that reports the end is included.
    for (int n = 1;; ++n) {
      auto chunk = read(rid);
      if (!chunk) {
        ADD_FAILURE() << "read failed: " << chunk.error().dump();
        return body;
      }
      // Added before `done` is looked at, because the last read may carry data as well.
      body += text_of((*chunk)["data"]);
      if ((*chunk)["done"].get<bool>()) {
        if (reads) *reads = n;
        return body;
      }
    }
  }

 private:
  ombrix::test::HeadlessApp app_{{.permissions = bridge_tables(), .answer_limit = kWait}};
};

// A surprising success turns into "(succeeded)", which fails the comparison with a readable
// message instead of reading an error that is not there.
std::string error_text(const fw::Outcome& o) { return o ? std::string("(succeeded)") : o.error().get<std::string>(); }

// Compares name and value exactly, case included; one matching entry is enough when a name is
// repeated.
bool has_header(const Json& head, std::string_view name, std::string_view value) {
  for (const auto& h : head["headers"])
    if (h[0] == name && h[1] == value) return true;
  return false;
}

// ---- streaming ----

TEST(HttpFetchStream, BodyArrivesInSeveralReadsAsTheServerSendsIt) {
  // The gates let the test decide when the server sends each piece. They are declared before the
  // server, so they are destroyed after it and its handler can use them to the end.
  Gate second, third;
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) {
    out.start_chunked(200, {{"Content-Type", "text/plain"}});
    out.write_chunk("first ");
    // A false return means the server is stopping; the handler then leaves so that a failed test
    // can still finish.
    if (!second.wait(out.stop_token())) return;
    out.write_chunk("second ");
    if (!third.wait(out.stop_token())) return;
    out.write_chunk("third");
    out.end_chunks();
  });
  Page page;
  auto rid = page.start(to(server.url("/stream")));

  auto head = page.head(rid);
  ASSERT_TRUE(head) << error_text(head);
  EXPECT_EQ((*head)["status"], 200);
  EXPECT_EQ((*head)["statusText"], "OK");
  EXPECT_EQ((*head)["url"], server.url("/stream"));
  EXPECT_TRUE(has_header(*head, "Content-Type", "text/plain"));

  // The server is held at the gate, so this read has to return what has come so far and not wait
  // for the whole body.
  auto one = page.read(rid);
  ASSERT_TRUE(one) << error_text(one);
  EXPECT_EQ(text_of((*one)["data"]), "first ");
  EXPECT_FALSE((*one)["done"]);

  second.open();
  auto two = page.read(rid);
  ASSERT_TRUE(two) << error_text(two);
  EXPECT_EQ(text_of((*two)["data"]), "second ");
  EXPECT_FALSE((*two)["done"]);

  third.open();
  // Loops to the end because `done` may come together with "third" or in a later, empty read.
  EXPECT_EQ(page.read_all(rid), "third");

  // Fully read: the request is gone.
  EXPECT_EQ(error_text(page.read(rid)), "unknown request id " + std::to_string(rid));
}

TEST(HttpFetchStream, LargeBodyPausesWhileUnreadAndArrivesIntact) {
  constexpr std::size_t kUnreadBound = 256 * 1024;
  constexpr std::size_t kTotal = 8u << 20;
  // 8 MiB in pieces of 64 KiB makes 128 writes, and the whole is 32 times the unread bound.
  constexpr std::size_t kPiece = 64 * 1024;
  // The i / 7 term keeps the pieces different from each other. With i * 31 alone the bytes would
  // repeat every 256, and a lost or swapped piece would go unseen; as it is, the first piece
  // starts with 0 and the second with 146.
  auto pattern = [](std::size_t i) { return static_cast<char>((i * 31 + i / 7) & 0xff); };
  // Atomic because the server's handler writes it while the test thread polls it.
  std::atomic<std::size_t> written{0};
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) {
    out.start_chunked(200);
    std::string piece(kPiece, '\0');
    for (std::size_t at = 0; at < kTotal; at += kPiece) {
      for (std::size_t k = 0; k < kPiece; ++k) piece[k] = pattern(at + k);
      if (!out.write_chunk(piece)) return;
      written = at + kPiece;
    }
    out.end_chunks();
  });
  Page page(limits_with(kUnreadBound));
  auto rid = page.start(to(server.url("/big")));
  ASSERT_TRUE(page.head(rid));

  // Give the server time to push the body. A client that kept reading while
  // nobody reads would hold all of it unread; a paused one stops the server at
  // what the sockets buffer, and holds no more than about the bound.
  for (int i = 0; i < 100 && written < kTotal; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  std::size_t received = 0, largest = 0;
  bool intact = true;
  for (;;) {
    auto chunk = page.read(rid);
    ASSERT_TRUE(chunk) << error_text(chunk);
    std::string data = text_of((*chunk)["data"]);
    largest = std::max(largest, data.size());
    // Compares against the position in the whole body, not in this chunk, so missing or repeated
    // bytes show up. The comparing ends at the first difference.
    for (std::size_t k = 0; k < data.size() && intact; ++k) intact = data[k] == pattern(received + k);
    received += data.size();
    if ((*chunk)["done"]) break;
  }
  EXPECT_EQ(received, kTotal);
  EXPECT_TRUE(intact);
  // The largest single read stands for how much was held. Twice the bound is 512 KiB, which leaves
  // slack for data already under way but is a sixteenth of the body.
  EXPECT_LE(largest, 2 * kUnreadBound) << "unread data was not bounded";
}

// ---- cancel ----

TEST(HttpFetchCancel, CancelMidBodyRejectsTheWaitingReadAndClosesTheConnection) {
  // Carries the server's finding to the test thread. A promise can be set once, so this handler
  // must serve a single request.
  std::promise<bool> client_closed;
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) {
    out.start_chunked(200);
    out.write_chunk("part one");
    client_closed.set_value(out.wait_client_closed());
  });
  Page page;
  auto rid = page.start(to(server.url("/slow")));
  ASSERT_TRUE(page.head(rid));
  auto first = page.read(rid);
  ASSERT_TRUE(first) << error_text(first);
  EXPECT_EQ(text_of((*first)["data"]), "part one");

  // Counts the answers to the head and the first read, so that the search below skips that earlier
  // `fetch_read_body` answer.
  const auto before = page.answer_count();
  page.send("fetch_read_body", {{"rid", rid}});  // waits: the server sends nothing more
  page.send("fetch_cancel", {{"rid", rid}});
  // Waits for two more answers, as the cancelled read and the cancel itself each get one.
  EXPECT_EQ(error_text(page.answer_to("fetch_read_body", before, before + 2)), "Request cancelled");
  auto cancelled = page.answer_to("fetch_cancel", before, before + 2);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->is_null());

  auto closed = client_closed.get_future();
  // Waits with a limit before `get`, which would otherwise block forever if the connection stayed
  // open.
  ASSERT_EQ(closed.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(closed.get());
  EXPECT_THAT(error_text(page.read(rid)), HasSubstr("unknown request id"));
  EXPECT_TRUE(page.call("fetch_cancel", {{"rid", rid}})) << "cancelling twice is harmless";
}

TEST(HttpFetchCancel, CancelBeforeTheHeadRejectsTheWaitingSend) {
  // Keeps the server from answering at all, so the cancel is sure to find `fetch_send` still
  // waiting.
  Gate never;
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) { never.wait(out.stop_token()); });
  Page page;
  auto rid = page.start(to(server.url("/hang")));
  const auto before = page.answer_count();
  page.send("fetch_send", {{"rid", rid}});
  page.send("fetch_cancel", {{"rid", rid}});
  EXPECT_EQ(error_text(page.answer_to("fetch_send", before, before + 2)), "Request cancelled");
  // Lets the handler return, so that the server can shut down when the test ends.
  never.open();
}

TEST(HttpFetchCancel, RequestsThePageLeavesAloneAreDropped) {
  std::promise<bool> client_closed;
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) {
    out.start_chunked(200);
    out.write_chunk("never read");
    client_closed.set_value(out.wait_client_closed());
  });
  // The 1 MiB bound is far above this small body, so pausing plays no part; what ends the request
  // is the idle limit of 50 ms.
  Page page(limits_with(std::size_t{1} << 20, std::chrono::milliseconds(50)));
  auto rid = page.start(to(server.url("/abandoned")));
  ASSERT_TRUE(page.head(rid));

  auto closed = client_closed.get_future();
  // Waits for the close itself instead of sleeping for a guessed time, which keeps the test steady
  // on a slow machine.
  ASSERT_EQ(closed.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(closed.get());
  // Dropping must forget the id too, not just close the connection.
  EXPECT_THAT(error_text(page.read(rid)), HasSubstr("unknown request id"));
}

// ---- redirects ----

TEST(HttpFetchRedirect, FollowsOnlySameOriginRedirects) {
  // Same host but another port, which makes it another origin. It exists to show that nothing
  // arrives there.
  LoopbackHttpServer other([](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, "other server"); });
  // Still empty when the handler captures it by reference; it is filled in once the server has its
  // port, before the first request.
  std::string same_port;
  LoopbackHttpServer server([&](const HttpRequest& req, HttpResponder& out) {
    const std::string& t = req.target;
    if (t == "/landing")
      out.respond(200, {},
                  req.method + " [" + req.body + "] key=" + req.header("x-api-key").value_or("-") +
                      " type=" + req.header("content-type").value_or("-"));
    else if (t == "/found")
      out.redirect(302, "/landing");
    else if (t == "/see-other")
      out.redirect(303, "landing");
    else if (t == "/temporary")
      out.redirect(307, "/landing");
    else if (t == "/other-port")
      out.redirect(302, other.url("/landing"));
    else if (t == "/other-host")
      out.redirect(302, "http://localhost:" + same_port + "/landing");
    else if (t == "/other-scheme")
      out.redirect(302, "ftp://127.0.0.1:" + same_port + "/landing");
    else if (t == "/to-private")
      out.redirect(302, "/private/landing");
    else if (t == "/loop")
      out.redirect(302, "/loop");
  });
  same_port = std::to_string(server.port());

  struct Case {
    std::string path;
    std::string method;
    std::optional<std::string> body;
    int status;
    std::string final_path;
    std::string body_seen;  // what the last server answered
  };
  // After 302 a POST becomes a GET without body and content type, as does a PUT after 303, while
  // 307 repeats method and body. A GET that stays a GET keeps its content type. "/to-private"
  // stays on the same origin but leads out of the URL scope, so it is not followed either.
  const std::vector<Case> cases = {
      {"/found", "GET", {}, 200, "/landing", "GET [] key=secret type=application/json"},
      {"/found", "POST", "payload", 200, "/landing", "GET [] key=secret type=-"},
      {"/see-other", "PUT", "payload", 200, "/landing", "GET [] key=secret type=-"},
      {"/temporary", "POST", "payload", 200, "/landing", "POST [payload] key=secret type=application/json"},
      // Not followed: the redirect itself is the answer.
      {"/other-port", "GET", {}, 302, "/other-port", "redirecting"},
      {"/other-host", "GET", {}, 302, "/other-host", "redirecting"},
      {"/other-scheme", "GET", {}, 302, "/other-scheme", "redirecting"},
      {"/to-private", "GET", {}, 302, "/to-private", "redirecting"},
  };
  Page page;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    auto rid = page.start(to(server.url(c.path))
                              .with_method(c.method)
                              .with_header("x-api-key", "secret")
                              .with_header("Content-Type", "application/json")
                              .with_body(c.body));
    auto head = page.head(rid);
    ASSERT_TRUE(head) << error_text(head);
    EXPECT_EQ((*head)["status"], c.status);
    // The reported URL is that of the answer: "/landing" after a followed redirect, the original
    // path otherwise.
    EXPECT_EQ((*head)["url"], server.url(c.final_path));
    EXPECT_EQ(page.read_all(rid), c.body_seen);
  }
  EXPECT_TRUE(other.requests().empty()) << "a request (with the API key) reached another origin";

  // Each hop here is allowed on its own, so the limit on the number of redirects is what ends it.
  // The error comes from `fetch_send`; `fetch` has already returned an id.
  auto rid = page.start(to(server.url("/loop")));
  EXPECT_EQ(error_text(page.head(rid)), "too many redirects");
}

// ---- what is refused before sending ----

TEST(HttpFetchChecks, RefusesUrlsOutsideTheScopeAndUnsafeRequestParts) {
  LoopbackHttpServer server([](const HttpRequest&, HttpResponder& out) { out.respond(200); });
  const std::string port = std::to_string(server.port());
  struct Case {
    FetchArgs args;
    std::string error;
  };
  // Names, values and methods with line breaks could add header lines of their own, so they are
  // refused. The value with a zero byte is built with its length, because a plain literal would
  // end at that byte. Refused names and methods are quoted with their line breaks escaped.
  const std::vector<Case> cases = {
      {to("ftp://127.0.0.1:" + port + "/file"),
       "url not allowed on the configured scope: ftp://127.0.0.1:" + port + "/file"},
      {to("file:///etc/passwd"), "url not allowed on the configured scope: file:///etc/passwd"},
      // The scope sees the URL as it would be sent, not as it was written.
      {to("http://127.0.0.1:" + port + "/public/../private/x"),
       "url not allowed on the configured scope: http://127.0.0.1:" + port + "/private/x"},
      {to(server.url("/")).with_header("X-Test", "a\r\nX-Injected: 1"), "invalid value for header `X-Test`"},
      {to(server.url("/")).with_header("X-Test", "a\nb"), "invalid value for header `X-Test`"},
      {to(server.url("/")).with_header("X-Test", std::string("a\0b", 3)), "invalid value for header `X-Test`"},
      {to(server.url("/")).with_header("X-Injected: 1\r\nX-Test", "a"),
       "invalid header name \"X-Injected: 1\\r\\nX-Test\""},
      {to(server.url("/")).with_method("GET / HTTP/1.1\r\nX-Injected: 1\r\n"),
       "invalid method \"GET / HTTP/1.1\\r\\nX-Injected: 1\\r\\n\""},
  };
  Page page;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.url);
    // The error must come from `fetch` itself, before a request id exists.
    EXPECT_EQ(error_text(page.fetch(c.args)), c.error);
  }
  EXPECT_EQ(error_text(page.call("fetch", {{"clientConfig", {{"method", "GET"}, {"headers", Json::array()}}}})),
            "invalid args `clientConfig` for command `plugin:http|fetch`: missing field `url`");
  // None of the refused requests may have reached the server, not even in part.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpFetchChecks, SendsTheUrlItChecked) {
  LoopbackHttpServer server([](const HttpRequest& req, HttpResponder& out) { out.respond(200, {}, req.target); });
  Page page;
  // Before sending, the scheme is lower-cased, "/a/.." is folded away and the space is escaped, so
  // "/a/../b c?q=1" goes out as "/b%20c?q=1".
  auto rid = page.start(to("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/a/../b c?q=1"));
  auto head = page.head(rid);
  ASSERT_TRUE(head) << error_text(head);
  EXPECT_EQ((*head)["url"], server.url("/b%20c?q=1"));
  // The server answers with the target it received, so this compares the URL on the wire with the
  // one reported in the head.
  EXPECT_EQ(page.read_all(rid), "/b%20c?q=1");
}

// ---- bodies and heads ----

TEST(HttpFetchBody, PostBodyBytesRoundTrip) {
  LoopbackHttpServer server([](const HttpRequest& req, HttpResponder& out) {
    out.respond(201, {{"Content-Type", "application/octet-stream"}}, req.body);
  });
  std::string all_bytes;
  // All 256 byte values, including zero and the line breaks, to show that the body is never
  // treated as text. The counter is an int because a byte could not reach 256.
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  Page page;
  auto rid = page.start(to(server.url("/echo"))
                            .with_method("POST")
                            .with_header("Content-Type", "application/octet-stream")
                            .with_body(all_bytes));
  auto head = page.head(rid);
  ASSERT_TRUE(head) << error_text(head);
  EXPECT_EQ((*head)["status"], 201);
  EXPECT_EQ(page.read_all(rid), all_bytes);

  // Without a body and a type, nothing is made up.
  auto empty = page.start(to(server.url("/echo")).with_method("POST"));
  ASSERT_TRUE(page.head(empty));
  EXPECT_EQ(page.read_all(empty), "");

  auto seen = server.requests();
  // Fatal, because the entries are indexed next.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("content-type"), "application/octet-stream");
  EXPECT_EQ(seen[0].body, all_bytes);
  EXPECT_EQ(seen[1].header("content-length"), "0");
  // libcurl on its own labels a POST body as "application/x-www-form-urlencoded"; the bridge must
  // not let that through when the page gave no type.
  EXPECT_EQ(seen[1].header("content-type"), std::nullopt);
}

TEST(HttpFetchBody, HeaderBytesOutsideAsciiReachThePageAsCharacters) {
  LoopbackHttpServer server([](const HttpRequest&, HttpResponder& out) {
    // Written raw to put the single byte 0xE9 into a header. That is é in Latin-1 but not valid
    // UTF-8 by itself.
    out.write_raw("HTTP/1.1 200 OK\r\nX-Name: caf\xe9\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  Page page;
  auto rid = page.start(to(server.url("/latin1")));
  auto head = page.head(rid);
  ASSERT_TRUE(head) << error_text(head);
  EXPECT_TRUE(has_header(*head, "X-Name", "caf\u00e9"));
  // Turning JSON into text throws on invalid UTF-8, so a header byte passed on unconverted would
  // fail here.
  EXPECT_NO_THROW((void)head->dump());
  EXPECT_EQ(page.read_all(rid), "ok");
}

// ---- connection failures ----

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ADD_FAILURE() << "no socket";
    return 0;
  }
  // Zeroed, so the port is 0 and the kernel picks a free one at `bind`; `getsockname` then tells
  // which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  close(fd);
  // The port is stored in network byte order and has to be converted before it goes into a URL.
  return ntohs(addr.sin_port);
}

TEST(HttpFetchConnect, FailuresToConnectAreErrorsNotHangs) {
  test::StalledListener stalled;
  const std::uint16_t refused = closed_port();
  Page page;

  auto rid = page.start(to("http://127.0.0.1:" + std::to_string(refused) + "/").with_connect_timeout(5000));
  // `fetch` does not connect yet as far as the page can tell: it returns an id, and the failure
  // arrives with the head. The refusal is immediate, so the 5000 ms limit is not what ends it.
  EXPECT_THAT(error_text(page.head(rid)), HasSubstr("Failed to connect"));

  // libcurl words it "Connection timed out after …" or "Connection timeout after …", depending on
  // which of its checks notices first.
  rid = page.start(to(stalled.url("/")).with_connect_timeout(200));
  // Any of these wordings will do, as the point is that the 200 ms limit ends the attempt long
  // before `kWait`.
  EXPECT_THAT(error_text(page.head(rid)), AnyOf(HasSubstr("Timeout"), HasSubstr("timeout"), HasSubstr("timed out")));
}

}  // namespace
