#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it binds a free port, runs
// the test's handler for every request (one thread per connection, keep-alive
// honoured), records what it received, and stops and joins everything when it
// goes out of scope. Handlers may stream (chunked), pause on a Gate, redirect
// or write raw bytes. Given a certificate and key it speaks HTTPS instead.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace ombrix::test {

class Link;  // one accepted connection, plain or TLS

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // as on the request line: path and query
  HttpFields headers;  // as received, in order
  std::string body;    // de-chunked

  // First value of a header (name compared without regard to case).
  std::optional<std::string> header(std::string_view name) const;
};

// A one-way signal from the test to a handler ("send the next part now").
class Gate {
 public:
  void open();
  // False when the server is stopping or `timeout` passed first.
  bool wait(std::stop_token stop, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::mutex m_;
  std::condition_variable_any cv_;
  bool open_ = false;
};

// Writes the answer to one request. Use respond() once, or start_chunked(),
// write_chunk()… and end_chunks(), or write_raw() (the connection then closes).
// Every write returns false once the client has gone away.
class HttpResponder {
 public:
  HttpResponder(Link& link, std::stop_token stop) : link_(link), stop_(std::move(stop)) {}

  bool respond(int status, const HttpFields& headers = {}, std::string_view body = {});
  bool redirect(int status, std::string_view location, const HttpFields& headers = {});
  bool start_chunked(int status, const HttpFields& headers = {});
  bool write_chunk(std::string_view data);
  bool end_chunks();
  bool write_raw(std::string_view bytes);
  // Ends the connection at once, as a dropped network would: no TLS close
  // notice, no further bytes.
  void drop();

  // Waits until the client closes its end (after a cancel, say); false on timeout or stop.
  bool wait_client_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  std::stop_token stop_token() const { return stop_; }
  bool answered() const { return answered_; }
  bool keeps_connection() const { return keep_alive_; }

 private:
  bool send_all(std::string_view bytes);
  bool send_head(int status, const HttpFields& headers, std::string_view framing);

  Link& link_;
  std::stop_token stop_;
  bool answered_ = false;
  bool keep_alive_ = true;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponder&)>;

// PEM files of the certificate and key an HTTPS server presents.
struct TlsFiles {
  std::string certificate;
  std::string key;
};

class LoopbackHttpServer {
 public:
  // A handler that writes nothing gets "404 Not Found" sent for it.
  explicit LoopbackHttpServer(HttpHandler handler, std::optional<TlsFiles> tls = std::nullopt);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string origin() const;                    // "http://127.0.0.1:PORT" ("https" with TLS)
  std::string url(std::string_view path) const;  // origin() + path
  std::vector<HttpRequest> requests() const;     // every request so far, in arrival order

 private:
  void accept_loop();
  void serve(int fd);
  void serve_link(int fd);

  HttpHandler handler_;
  SSL_CTX* tls_ = nullptr;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::stop_source stop_;
  mutable std::mutex m_;
  std::vector<HttpRequest> requests_;
  std::set<int> open_fds_;
  std::list<std::jthread> connections_;
  std::jthread acceptor_;
};

// A port on 127.0.0.1 that is listening but never accepts, with its queue
// already full: connecting to it neither succeeds nor fails until the
// client's connect timeout fires.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;

 private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace ombrix::test
