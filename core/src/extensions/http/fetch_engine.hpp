#pragma once
// Runs the bridge's HTTP transfers. One thread drives a libcurl multi handle
// for all of them: libcurl handles belong to the thread that drives them, so
// pausing, resuming and aborting a transfer happen there too. Calls from the
// main thread are queued to it and wake it; nothing waits on the network
// anywhere else. Answers come back through the callbacks, called on that thread.
// That thread and libcurl's global set-up (which loads the TLS library's
// tables) start with the first call, so an app that makes no request pays
// for neither.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "extensions/http/base64.hpp"
#include "extensions/http/fetch_request.hpp"
#include "extensions/http/response_head.hpp"
#include "framework/permissions.hpp"

namespace ombrix::ext::http {

struct HttpLimits {
  // Body bytes the page has not read yet at which the transfer pauses until it reads.
  std::size_t max_unread = std::size_t{1} << 20;
  // Same-origin redirects followed for one request; one more fails it.
  int max_redirects = 20;
  // A request the page has neither called about nor been answered on for this
  // long is dropped (abandoned bodies, answers without body the page never reads).
  std::chrono::milliseconds idle_limit = std::chrono::minutes(5);
};

struct BodyChunk {
  Bytes data;  // may be empty
  bool done = false;
};

using HeadCallback = std::function<void(Result<ResponseHead>)>;
using ChunkCallback = std::function<void(Result<BodyChunk>)>;

inline constexpr std::string_view kCancelled = "Request cancelled";

class FetchEngine {
 public:
  explicit FetchEngine(HttpLimits limits = {});
  ~FetchEngine();  // aborts what is still open; waiting callbacks get kCancelled
  FetchEngine(const FetchEngine&) = delete;
  FetchEngine& operator=(const FetchEngine&) = delete;

  // Starts sending at once; the id names the request in the calls below.
  std::uint64_t start(FetchRequest request, std::vector<fw::UrlScope> scopes);
  // The final response's head, once it has arrived (same-origin redirects followed).
  void head(std::uint64_t rid, HeadCallback done);
  // The body bytes that arrived since the last read (waits when there are none);
  // `done` with the last. The request is forgotten after its last chunk or its error.
  void read(std::uint64_t rid, ChunkCallback done);
  // Aborts the transfer; waiting head and read callbacks get kCancelled.
  void cancel(std::uint64_t rid, std::function<void()> done);

 private:
  struct Loop;
  Loop& loop();  // any thread: the transfer loop, started on first use

  HttpLimits limits_;
  std::once_flag started_;
  std::unique_ptr<Loop> loop_;
};

}  // namespace ombrix::ext::http
