/*
 * Serves HTTP requests over real loopback sockets with a thread for accepting and one more thread
 * per connection. A connection's thread loops in serve_link: it reads a head and body through
 * Reader, records the request, runs the handler, and reuses the connection unless something asked
 * for it to end. Socket traffic goes through Link, which hides whether TLS is in use. The mutex m_
 * guards the recorded requests, the open descriptors and the thread list. Shutdown depends on
 * order: signal stop, join the acceptor, wake the connections, then join them without holding m_.
 */
#include "support/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace ombrix::test {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  // Sequences of different length compare unequal. The characters are taken as unsigned because
  // tolower is undefined for negative values other than EOF.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// One accepted connection: the socket, and the TLS session on it when the
// server speaks HTTPS.
class Link {
 public:
  explicit Link(int fd) : fd(fd) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  // The descriptor is not closed here. serve() closes it after this destructor has run, so the TLS
  // close notice still has an open socket to go out on.
  ~Link() {
    if (ssl) {
      if (!dropped) SSL_shutdown(ssl);
      SSL_free(ssl);
    }
  }

  // On failure the session stays in ssl, and the destructor frees it.
  bool start_tls(SSL_CTX* ctx) {
    ssl = SSL_new(ctx);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) return false;
    if (SSL_accept(ssl) == 1) return true;
    ERR_clear_error();
    return false;
  }
  ssize_t read(char* buf, std::size_t n) {
    if (dropped) return 0;
    if (!ssl) return recv(fd, buf, n, 0);
    int got = SSL_read(ssl, buf, static_cast<int>(n));
    // OpenSSL's error queue belongs to the thread, so failures are cleared rather than left for a
    // later call to find.
    if (got <= 0) ERR_clear_error();
    return got;
  }
  // Loops because one call may accept only part of the bytes. Empty input succeeds unless the link
  // has been dropped.
  bool write(std::string_view bytes) {
    while (!bytes.empty() && !dropped) {
      // MSG_NOSIGNAL turns a vanished plain client into an error return. SSL_write has no such
      // flag, which is why the server's constructor ignores SIGPIPE when TLS is on.
      ssize_t n = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                      : send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        if (ssl) ERR_clear_error();
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return !dropped;
  }
  void drop() {
    // Set before the shutdown so that later reads report end of stream, later writes fail, and the
    // destructor sends no close notice.
    dropped = true;
    shutdown(fd, SHUT_RDWR);
  }

  int fd;
  SSL* ssl = nullptr;
  bool dropped = false;
};

namespace {

bool send_bytes(Link& link, std::string_view bytes) { return link.write(bytes); }

// Recovers the port the kernel picked, since listen_on_loopback binds port 0.
std::uint16_t bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) throw std::runtime_error("getsockname failed");
  return ntohs(addr.sin_port);
}

int listen_on_loopback(int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    // The caller never receives the descriptor when this throws, so it has to be closed here.
    close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  return fd;
}

// Buffered reading of one connection.
class Reader {
 public:
  explicit Reader(Link& link) : link_(link) {}

  // Up to and including the blank line that ends a head; nothing at EOF.
  std::optional<std::string> head() {
    for (;;) {
      if (auto end = buf_.find("\r\n\r\n"); end != std::string::npos) {
        std::string h = buf_.substr(0, end + 4);
        // Bytes after the head stay buffered. They belong to the body or the next request, so one
        // Reader must serve the connection for its whole life.
        buf_.erase(0, end + 4);
        return h;
      }
      if (!fill()) return std::nullopt;
    }
  }
  // Returns one line without its CRLF, which is still consumed.
  std::optional<std::string> line() {
    for (;;) {
      if (auto end = buf_.find("\r\n"); end != std::string::npos) {
        std::string l = buf_.substr(0, end);
        buf_.erase(0, end + 2);
        return l;
      }
      if (!fill()) return std::nullopt;
    }
  }
  // Asking for 0 bytes returns an empty string without touching the socket, so "Content-Length: 0"
  // cannot block.
  std::optional<std::string> exactly(std::size_t n) {
    while (buf_.size() < n)
      if (!fill()) return std::nullopt;
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
  }

 private:
  bool fill() {
    char tmp[16384];
    ssize_t n = link_.read(tmp, sizeof tmp);
    // End of stream, a socket error and a dropped link all look the same to the callers: no more
    // data.
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }
  Link& link_;
  std::string buf_;
};

// Expects the text from Reader::head(), whose closing blank line guarantees that the CRLF searches
// succeed. A request line with fewer than two spaces, or a header without a colon, yields nothing.
std::optional<HttpRequest> parse_head(const std::string& head) {
  HttpRequest req;
  std::size_t pos = head.find("\r\n");
  std::string_view first(head.data(), pos);
  auto sp1 = first.find(' ');
  auto sp2 = first.rfind(' ');
  if (sp1 == first.npos || sp2 == sp1) return std::nullopt;
  req.method = first.substr(0, sp1);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
  // index 4. The version after the last space is not kept.
  req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  pos += 2;
  while (pos < head.size()) {
    auto end = head.find("\r\n", pos);
    std::string_view line(head.data() + pos, end - pos);
    pos = end + 2;
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == line.npos) return std::nullopt;
    req.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return req;
}

// Chunked encoding takes precedence over Content-Length. With neither header the body is empty and
// any further bytes count as the next request.
bool read_body(Reader& in, HttpRequest& req) {
  if (auto te = req.header("transfer-encoding"); te && iequals(*te, "chunked")) {
    for (;;) {
      auto size_line = in.line();
      if (!size_line) return false;
      // Chunk sizes are hexadecimal: "1a" means 26 bytes. Parsing stops at the first non-hex
      // character, so an extension as in "1a;x=y" is ignored.
      std::size_t size = std::stoul(*size_line, nullptr, 16);
      if (size == 0) {
        while (auto trailer = in.line())  // trailers up to the blank line
          if (trailer->empty()) return true;
        return false;
      }
      auto data = in.exactly(size);
      // The extra line() consumes the CRLF that follows the chunk's data; without it the next size
      // line would read as empty.
      if (!data || !in.line()) return false;
      req.body += *data;
    }
  }
  if (auto len = req.header("content-length")) {
    auto data = in.exactly(std::stoul(*len));
    if (!data) return false;
    req.body = std::move(*data);
  }
  return true;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

// ---- Gate ----

void Gate::open() {
  {
    // Changing the flag under the mutex means a waiter cannot test it, miss the notification and
    // then sleep. Nothing resets it, so later waits return at once.
    std::lock_guard lock(m_);
    open_ = true;
  }
  cv_.notify_all();
}

bool Gate::wait(std::stop_token stop, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  // The result is the flag's final value, so a gate that is already open gives true even during a
  // stop.
  return cv_.wait_for(lock, stop, timeout, [&] { return open_; });
}

// ---- HttpResponder ----

bool HttpResponder::send_all(std::string_view bytes) {
  if (send_bytes(link_, bytes)) return true;
  // A failed write marks the connection as finished, which makes serve_link leave its loop after
  // the handler returns.
  keep_alive_ = false;
  return false;
}

bool HttpResponder::send_head(int status, const HttpFields& headers, std::string_view framing) {
  // Set before sending, so a head that fails to go out is not followed by the fallback 404.
  answered_ = true;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  for (const auto& [n, v] : headers) head += n + ": " + v + "\r\n";
  head += framing;
  head += "\r\n";
  return send_all(head);
}

bool HttpResponder::respond(int status, const HttpFields& headers, std::string_view body) {
  return send_head(status, headers, "Content-Length: " + std::to_string(body.size()) + "\r\n") && send_all(body);
}

bool HttpResponder::redirect(int status, std::string_view location, const HttpFields& headers) {
  HttpFields all = headers;
  all.emplace_back("Location", std::string(location));
  return respond(status, all, "redirecting");
}

// The connection stays reusable, so the handler must finish with end_chunks(); otherwise the
// client would take the next response for part of this body.
bool HttpResponder::start_chunked(int status, const HttpFields& headers) {
  return send_head(status, headers, "Transfer-Encoding: chunked\r\n");
}

bool HttpResponder::write_chunk(std::string_view data) {
  if (data.empty()) return true;  // an empty chunk would end the body
  char size[32];
  // The size goes out in hexadecimal: 26 bytes of data are preceded by "1a".
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return send_all(size) && send_all(data) && send_all("\r\n");
}

bool HttpResponder::end_chunks() { return send_all("0\r\n\r\n"); }

bool HttpResponder::write_raw(std::string_view bytes) {
  answered_ = true;
  // The server cannot know where raw bytes end as a message, so the connection is not reused.
  keep_alive_ = false;
  return send_all(bytes);
}

void HttpResponder::drop() {
  answered_ = true;
  keep_alive_ = false;
  link_.drop();
}

bool HttpResponder::wait_client_closed(std::chrono::milliseconds timeout) {
  const int fd = link_.fd;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!stop_.stop_requested() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    // Polling in slices of 50 ms lets a stop request or the deadline be noticed soon while the
    // client stays silent.
    if (poll(&p, 1, 50) > 0) {
      char tmp[4096];
      ssize_t n = recv(fd, tmp, sizeof tmp, MSG_DONTWAIT);
      // A read of 0 or a hard error counts as closed. Data that arrives meanwhile is discarded and
      // the wait goes on.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        keep_alive_ = false;
        return true;
      }
    }
  }
  return false;
}

// ---- LoopbackHttpServer ----

LoopbackHttpServer::LoopbackHttpServer(HttpHandler handler, std::optional<TlsFiles> tls)
    : handler_(std::move(handler)) {
  if (tls) {
    std::signal(SIGPIPE, SIG_IGN);  // TLS writes to a client that has gone must fail, not end the test
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, tls->certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
      // A constructor that throws gets no destructor call, so the context is released here;
      // SSL_CTX_free accepts null.
      SSL_CTX_free(tls_);
      throw std::runtime_error("cannot load the test server's certificate");
    }
  }
  listen_fd_ = listen_on_loopback(64);
  port_ = bound_port(listen_fd_);
  // Started last because the thread uses the listening socket and the TLS context at once.
  acceptor_ = std::jthread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Comes first so that handlers waiting with the stop token wake, and the loops see the request
  // once their blocking calls return.
  stop_.request_stop();
  shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
  // Once the acceptor is joined no connection can be added, so the set and list below are
  // complete.
  if (acceptor_.joinable()) acceptor_.join();
  close(listen_fd_);
  std::list<std::jthread> connections;
  {
    std::lock_guard lock(m_);
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);  // wakes reads and writes
    connections.swap(connections_);
  }
  // Must happen without m_ held, because each connection thread takes it in serve() before it
  // ends.
  connections.clear();  // joins
  SSL_CTX_free(tls_);
}

std::string LoopbackHttpServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackHttpServer::url(std::string_view path) const { return origin() + std::string(path); }

std::vector<HttpRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(m_);
  return requests_;
}

void LoopbackHttpServer::accept_loop() {
  while (!stop_.stop_requested()) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::lock_guard lock(m_);
    // A connection accepted during shutdown is closed here instead of getting a thread.
    if (stop_.stop_requested()) {
      close(fd);
      return;
    }
    // Inserted before the thread exists and under the lock that serve() needs to erase it, so the
    // erase cannot come first.
    open_fds_.insert(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackHttpServer::serve(int fd) {
  serve_link(fd);
  std::lock_guard lock(m_);
  // Erasing and closing under one lock keeps the destructor from shutting down a number the system
  // has since reused.
  open_fds_.erase(fd);
  close(fd);
}

void LoopbackHttpServer::serve_link(int fd) {
  Link link(fd);
  if (tls_ && !link.start_tls(tls_)) return;
  Reader in(link);
  for (;;) {
    auto head = in.head();
    if (!head) break;
    auto req = parse_head(*head);
    if (!req) break;
    // Sent before the body is read, since such a client may hold the body back until it sees this.
    if (auto expect = req->header("expect"); expect && iequals(*expect, "100-continue"))
      if (!send_bytes(link, "HTTP/1.1 100 Continue\r\n\r\n")) break;
    if (!read_body(in, *req)) break;
    {
      // Recorded before the handler runs, so a test that has seen a response also finds its
      // request in requests().
      std::lock_guard lock(m_);
      requests_.push_back(*req);
    }
    HttpResponder out(link, stop_.get_token());
    handler_(*req, out);
    if (!out.answered()) out.respond(404);
    auto conn = req->header("connection");
    if (!out.keeps_connection() || (conn && iequals(*conn, "close")) || stop_.stop_requested()) break;
  }
}

// ---- StalledListener ----

StalledListener::StalledListener() {
  // On Linux a backlog of 0 still leaves room for one completed connection, hence the fillers
  // below.
  listen_fd_ = listen_on_loopback(0);
  port_ = bound_port(listen_fd_);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port_);
  // Non-blocking connects of our own fill the accept queue; later SYNs are dropped.
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    (void)connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(fd);
  }
  // Let the handshakes that can complete do so before anyone else connects.
  for (int fd : fillers_) {
    pollfd p{fd, POLLOUT, 0};
    (void)poll(&p, 1, 100);
  }
}

StalledListener::~StalledListener() {
  for (int fd : fillers_) close(fd);
  close(listen_fd_);
}

std::string StalledListener::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace ombrix::test
