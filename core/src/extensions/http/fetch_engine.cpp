/*
 * Carries out page requests with libcurl on one transfer thread, started by the first call to the
 * engine. The public calls only queue jobs; the thread's loop runs them, lets libcurl move data,
 * handles finished hops and drops idle requests. A request lives in a map under its id and goes
 * through one hop after another while redirects are followed. Data and page calls meet in the
 * transfer: whichever comes first is kept there until the other arrives. Only that thread touches
 * transfers, so the lock covers just the job queue.
 */
#include "extensions/http/fetch_engine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "base/log.hpp"
#include "base/result.hpp"
#include "extensions/http/redirect.hpp"
#include "libcurl/handles.hpp"

namespace ombrix::ext::http {
namespace {

constexpr std::string_view kTag = "ombrix_lib::extensions::http";
using Clock = std::chrono::steady_clock;

// One exchange on the wire: a request and the response to it.
struct Hop {
  explicit Hop(CURLM* m) : multi(m) {}
  ~Hop() {
    // An easy handle has to leave the multi handle before it is cleaned up. This body runs before
    // the members are destroyed, so `easy` is still alive here.
    if (attached) curl_multi_remove_handle(multi, easy.get());
  }
  Hop(const Hop&) = delete;
  Hop& operator=(const Hop&) = delete;

  CURLM* multi;
  // Zeroed, so a first byte of 0 at the end of the hop means libcurl wrote no text of its own.
  std::array<char, CURL_ERROR_SIZE> error{};
  libcurl::Slist headers;
  HeadReader head;
  libcurl::EasyHandle easy;  // declared after what it points to, so it goes first
  bool attached = false;
};

enum class State { running, complete, failed };

// One page request across its hops, from `fetch` until the page has its last
// chunk or error, cancels, or leaves it alone too long.
struct Transfer {
  std::uint64_t rid = 0;
  FetchRequest request;  // what the current hop sends
  std::vector<fw::UrlScope> scopes;
  const HttpLimits* limits = nullptr;
  int redirects = 0;
  // Null once the hop has ended or could not be set up, so code that resumes a transfer checks it
  // first.
  std::unique_ptr<Hop> hop;
  std::optional<FetchRequest> next;  // a redirect to follow once the current hop has stopped
  std::optional<ResponseHead> head;  // the final response's head
  // Bytes that arrived while no read was waiting, handed over whole by the next read.
  Bytes unread;
  // Set when on_body refuses a chunk; cleared by the read that makes room or by the end of the
  // hop.
  bool paused = false;
  State state = State::running;
  std::string error;
  HeadCallback head_waiter;
  ChunkCallback body_waiter;
  // Restarts the idle clock on each head or read call and on each answer given to a waiting one.
  Clock::time_point touched = Clock::now();
};

// Runs inside libcurl with one header line at a time. Returning a count other than `len` makes
// libcurl end the hop with an error.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * count;
  if (t.head) return len;  // trailers
  if (!t.hop->head.feed(std::string_view(data, len))) return len;
  ResponseHead head = t.hop->head.take();
  // The request is replaced on each redirect, so this is the address that really answered, not the
  // one the page first asked for.
  head.url = t.request.url;
  if (auto next = follow_redirect(t.request, head, t.scopes)) {
    t.next = std::move(next);
    return 0;  // stops this hop; the next one starts once it has ended
  }
  t.head = std::move(head);
  if (t.head_waiter) {
    // The field is emptied before the call, so a waiter is answered once and later code sees that
    // nobody is waiting.
    std::exchange(t.head_waiter, nullptr)(*t.head);
    t.touched = Clock::now();
  }
  return len;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * count;
  auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (t.body_waiter) {  // only ever waiting while nothing is unread
    std::exchange(t.body_waiter, nullptr)(BodyChunk{Bytes(bytes, bytes + len), false});
    t.touched = Clock::now();
    return len;
  }
  // Tested before adding, so the buffer can pass the limit by one chunk. With a limit of 1048576
  // and 1048575 bytes held, a chunk of 16384 is still taken, making 1064959; the next one pauses
  // the transfer.
  if (t.unread.size() >= t.limits->max_unread) {
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps this data and hands it over again on resume
  }
  t.unread.insert(t.unread.end(), bytes, bytes + len);
  return len;
}

std::string unknown_request(std::uint64_t rid) { return fmt::format("unknown request id {}", rid); }

}  // namespace

struct FetchEngine::Loop {
  explicit Loop(HttpLimits l) : limits(l), multi(curl_multi_init()) {
    thread = std::jthread([this](std::stop_token st) { run(st); });
  }
  ~Loop() {
    // The stop is requested before the wake-up, so a loop asleep in its poll wakes and sees it at
    // once. The join comes before any member is destroyed, as the thread uses them all.
    thread.request_stop();
    curl_multi_wakeup(multi.get());
    if (thread.joinable()) thread.join();
  }

  // Any thread: runs `job` on the transfer thread.
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(m);
      inbox.push_back(std::move(job));
    }
    // A wake-up sent while the loop is not yet polling makes its next poll return at once, so a
    // job queued just after run_inbox does not wait out the poll time.
    curl_multi_wakeup(multi.get());
  }

  // ---- everything below runs on the transfer thread ----

  void run(std::stop_token st) {
    // The poll may sleep no longer than the idle limit, or drop_idle would run late: a limit of
    // 200 ms polls for 200, five minutes is cut to 1000, and zero is raised to 1 so the loop does
    // not spin.
    const int poll_ms = static_cast<int>(std::clamp<long long>(limits.idle_limit.count(), 1, 1000));
    while (!st.stop_requested()) {
      run_inbox();
      int running = 0;
      curl_multi_perform(multi.get(), &running);
      collect_finished();
      drop_idle();
      curl_multi_poll(multi.get(), nullptr, 0, poll_ms, nullptr);
    }
    // Jobs queued before the stop still run, so their callbacks get an answer; calls left waiting
    // after that are answered as cancelled.
    run_inbox();
    for (auto& [rid, t] : transfers) fail_waiters(*t, std::string(kCancelled));
    transfers.clear();
  }

  void run_inbox() {
    std::vector<std::function<void()>> jobs;
    {
      // Jobs are taken out under the lock but run without it. A callback that calls the engine
      // again would otherwise block on the mutex its own thread holds; its new job runs in the
      // next round.
      std::lock_guard lock(m);
      jobs.swap(inbox);
    }
    for (auto& job : jobs) job();
  }

  Transfer* find(std::uint64_t rid) {
    auto it = transfers.find(rid);
    return it == transfers.end() ? nullptr : it->second.get();
  }

  // Destroys the transfer and its hop, so callers do this last and leave `t` alone afterwards. The
  // libcurl callbacks above never call it, because a handle cannot be removed from within its own
  // callback.
  void forget(Transfer& t) { transfers.erase(t.rid); }

  void start(std::uint64_t rid, FetchRequest request, std::vector<fw::UrlScope> scopes) {
    auto owned = std::make_unique<Transfer>();
    Transfer& t = *owned;
    t.rid = rid;
    t.request = std::move(request);
    t.scopes = std::move(scopes);
    t.limits = &limits;
    // Stored before the hop starts, so that a failure to start has a place to keep its error. The
    // map holds pointers, which keeps the address given to libcurl stable while other requests
    // come and go.
    transfers.emplace(rid, std::move(owned));
    start_hop(t);
  }

  void start_hop(Transfer& t) {
    // Stays local until libcurl has accepted it: on a failure it is destroyed with `attached`
    // still false and no removal is tried.
    auto hop = std::make_unique<Hop>(multi.get());
    if (auto configured = configure(*hop, t); !configured) return fail(t, configured.error());
    if (CURLMcode mc = curl_multi_add_handle(multi.get(), hop->easy.get()); mc != CURLM_OK)
      return fail(t, curl_multi_strerror(mc));
    hop->attached = true;
    t.hop = std::move(hop);
  }

  static Result<> configure(Hop& hop, Transfer& t) {
    hop.easy.reset(curl_easy_init());
    CURL* e = hop.easy.get();
    if (!e) return std::unexpected(std::string("could not create a transfer"));
    CURLcode rc = CURLE_OK;
    // Keeps the first error only. The options after it are still set, and the result is judged
    // once at the end.
    auto check = [&](CURLcode c) {
      if (rc == CURLE_OK) rc = c;
    };
    const FetchRequest& req = t.request;
    check(curl_easy_setopt(e, CURLOPT_URL, req.url.c_str()));
    check(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));  // redirects are ours to judge
    // Signals belong to the whole process, so libcurl must not use them from this thread.
    check(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, hop.error.data()));
    // Lets collect_finished get from a finished handle back to its transfer.
    check(curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<void*>(&t)));
    check(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header));
    check(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(&t)));
    check(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body));
    check(curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&t)));
    check(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""));  // what libcurl can decode
    // A proxy's answer to CONNECT would otherwise reach on_header and be taken for the response's
    // head.
    check(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    if (req.connect_timeout)
      check(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connect_timeout->count())));

    // Method and body. POST and PUT without a body still say Content-Length: 0.
    bool sends_body = false;
    // NOBODY tells libcurl to expect no body after the head; changing only the method's name would
    // leave it waiting for one. A body given with HEAD is not sent.
    if (req.method == "HEAD") {
      check(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    } else if (req.method == "GET" && !req.body) {
      check(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    } else {
      if (req.method == "POST")
        check(curl_easy_setopt(e, CURLOPT_POST, 1L));
      else
        check(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str()));
      sends_body = req.body || req.method == "POST" || req.method == "PUT";
      if (sends_body) {
        const bool has_bytes = req.body && !req.body->empty();
        // An empty string and not null: with a null pointer libcurl would ask its read callback
        // for the body.
        const char* data = has_bytes ? reinterpret_cast<const char*>(req.body->data()) : "";
        // The size is given because the body may hold zero bytes, at which libcurl would otherwise
        // stop counting.
        check(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(has_bytes ? req.body->size() : 0)));
        check(curl_easy_setopt(e, CURLOPT_POSTFIELDS, data));  // not copied: the transfer owns the bytes
      }
    }

    libcurl::Slist list;
    bool out_of_memory = false;
    auto append = [&](const std::string& line) {
      // Appending to a non-empty list returns the same first node, so the old pointer is released
      // before the reset, which would otherwise free the list just grown. On failure the old list
      // stays owned.
      if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
        (void)list.release();
        list.reset(grown);
      } else {
        out_of_memory = true;
      }
    };
    // libcurl sends a header with an empty value only when written with a semicolon: "X-Note" with
    // no value becomes "X-Note;". "X-Note:" would mean leaving the header out.
    for (const auto& [name, value] : req.headers) append(value.empty() ? name + ";" : name + ": " + value);
    // No "Expect: 100-continue" round trip, and no form content type libcurl would make up.
    if (!find_header(req.headers, "expect")) append("Expect:");
    if (sends_body && !find_header(req.headers, "content-type")) append("Content-Type:");
    if (out_of_memory) return std::unexpected(std::string("out of memory"));
    // libcurl keeps a pointer to the list and no copy, so the hop owns it for as long as the
    // handle lives.
    hop.headers = std::move(list);
    check(curl_easy_setopt(e, CURLOPT_HTTPHEADER, hop.headers.get()));

    if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
    return {};
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Copied out first, because hop_ended removes the handle and the message is not valid after
      // that.
      const CURLcode rc = msg->data.result;
      void* user = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
      if (user) hop_ended(*static_cast<Transfer*>(user), rc);
    }
  }

  void hop_ended(Transfer& t, CURLcode rc) {
    std::string failure;
    // Taken before the hop, which owns the error buffer, is destroyed. The buffer's text is
    // preferred as it is more specific than the code's.
    if (rc != CURLE_OK) failure = t.hop->error[0] ? std::string(t.hop->error.data()) : curl_easy_strerror(rc);
    t.hop.reset();
    t.paused = false;
    // Comes before the test of `rc`: on_header stops a redirecting hop on purpose, so its error
    // code is expected.
    if (t.next) {
      // With a limit of 20, the twentieth redirect finds a count of 19 and is followed; the
      // twenty-first finds 20 and fails.
      if (t.redirects >= limits.max_redirects) return fail(t, "too many redirects");
      ++t.redirects;
      t.request = std::move(*t.next);
      t.next.reset();
      return start_hop(t);
    }
    if (rc != CURLE_OK) return fail(t, std::move(failure));
    if (!t.head) return fail(t, "the server sent no response");
    t.state = State::complete;
    // A waiting read means nothing is unread, so an empty last chunk ends the request. Otherwise
    // the transfer stays until the page has read the rest.
    if (t.body_waiter) {
      std::exchange(t.body_waiter, nullptr)(BodyChunk{{}, true});
      forget(t);
    }
  }

  // Ends a transfer with an error; the page gets it on its waiting call or its next one.
  void fail(Transfer& t, std::string text) {
    t.state = State::failed;
    t.error = std::move(text);
    t.hop.reset();
    // With nobody waiting, the transfer stays in the map with its error. Bytes that arrived before
    // the failure are still handed out by `read`, and the error follows on the read after.
    if (t.head_waiter || (t.body_waiter && t.unread.empty())) {
      fail_waiters(t, t.error);
      forget(t);
    }
  }

  static void fail_waiters(Transfer& t, const std::string& text) {
    if (t.head_waiter) std::exchange(t.head_waiter, nullptr)(std::unexpected(text));
    if (t.body_waiter) std::exchange(t.body_waiter, nullptr)(std::unexpected(text));
  }

  void head(std::uint64_t rid, HeadCallback done) {
    Transfer* t = find(rid);
    if (!t) return done(std::unexpected(unknown_request(rid)));
    t->touched = Clock::now();
    // Tested before the state, so a head that arrived is still given out when the body failed
    // later. It is copied and can be asked for again.
    if (t->head) return done(*t->head);
    if (t->state == State::failed) {
      done(std::unexpected(t->error));
      return forget(*t);
    }
    if (t->head_waiter) return done(std::unexpected(std::string("this request is already waiting for its response")));
    t->head_waiter = std::move(done);
  }

  void read(std::uint64_t rid, ChunkCallback done) {
    Transfer* t = find(rid);
    if (!t) return done(std::unexpected(unknown_request(rid)));
    t->touched = Clock::now();
    if (t->body_waiter) return done(std::unexpected(std::string("this request is already waiting for body data")));
    if (!t->unread.empty()) {
      // Bytes of a failed transfer go out with `done` false, so the page reads once more and gets
      // the error.
      const bool last = t->state == State::complete;
      done(BodyChunk{std::exchange(t->unread, {}), last});
      if (last) return forget(*t);
      if (t->paused && t->hop) {
        // Cleared before resuming, because curl_easy_pause may call on_body before it returns, and
        // that may set the flag again.
        t->paused = false;
        curl_easy_pause(t->hop->easy.get(), CURLPAUSE_CONT);
      }
      return;
    }
    switch (t->state) {
      case State::complete:
        done(BodyChunk{{}, true});
        return forget(*t);
      case State::failed:
        done(std::unexpected(t->error));
        return forget(*t);
      case State::running:
        // Kept only while nothing is unread, which on_body relies on to pass a chunk straight on
        // without overtaking older bytes.
        t->body_waiter = std::move(done);
        return;
    }
  }

  void cancel(std::uint64_t rid) {
    // An unknown id is no error: the request may already have ended, and the caller's `done` runs
    // either way.
    if (Transfer* t = find(rid)) {
      fail_waiters(*t, std::string(kCancelled));
      forget(*t);
    }
  }

  void drop_idle() {
    const auto now = Clock::now();
    const auto dropped = std::erase_if(transfers, [&](const auto& entry) {
      const Transfer& t = *entry.second;
      // A request with a call waiting is never idle, however slow the server. A dropped one is
      // forgotten without notice, and a later head or read for it gets the unknown-id error.
      return !t.head_waiter && !t.body_waiter && now - t.touched > limits.idle_limit;
    });
    if (dropped > 0) log::debug(kTag, "dropped {} request(s) the page left alone", dropped);
  }

  HttpLimits limits;
  // Order matters here: libcurl's global state is set up before `multi` and outlives it, and
  // `transfers`, whose hops detach from `multi`, is destroyed before it.
  libcurl::CurlGlobal global;
  libcurl::MultiHandle multi;
  std::mutex m;
  std::vector<std::function<void()>> inbox;
  std::atomic<std::uint64_t> next_rid{1};
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
  std::jthread thread;  // last: starts once everything above exists
};

FetchEngine::FetchEngine(HttpLimits limits) : limits_(limits) {}

// Defined here, where Loop is a complete type; destroying the loop stops and joins its thread.
FetchEngine::~FetchEngine() = default;

FetchEngine::Loop& FetchEngine::loop() {
  // Threads that call at the same time wait for one construction and share its loop.
  std::call_once(started_, [this] { loop_ = std::make_unique<Loop>(limits_); });
  return *loop_;
}

std::uint64_t FetchEngine::start(FetchRequest request, std::vector<fw::UrlScope> scopes) {
  Loop& l = loop();
  // The id is handed out before the transfer exists. Jobs run in the order they were queued, so a
  // head or read made with the returned id finds the transfer already started.
  const std::uint64_t rid = l.next_rid++;
  l.post([loop = &l, rid, request = std::move(request), scopes = std::move(scopes)]() mutable {
    loop->start(rid, std::move(request), std::move(scopes));
  });
  return rid;
}

void FetchEngine::head(std::uint64_t rid, HeadCallback done) {
  Loop& l = loop();
  l.post([loop = &l, rid, done = std::move(done)]() mutable { loop->head(rid, std::move(done)); });
}

void FetchEngine::read(std::uint64_t rid, ChunkCallback done) {
  Loop& l = loop();
  l.post([loop = &l, rid, done = std::move(done)]() mutable { loop->read(rid, std::move(done)); });
}

void FetchEngine::cancel(std::uint64_t rid, std::function<void()> done) {
  Loop& l = loop();
  l.post([loop = &l, rid, done = std::move(done)] {
    loop->cancel(rid);
    done();
  });
}

}  // namespace ombrix::ext::http
