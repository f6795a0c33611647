/*
 * Fetches a model over HTTPS into a ".part" file beside its target and renames it into place only
 * after its length and content have been checked. download_model claims the target, sets up a
 * Transfer and runs libcurl, which calls on_header, on_body and on_progress with that Transfer on
 * the same thread. A callback can note in `stop` why it ends the transfer, and download_model
 * reads that before libcurl's own code. The partial file belongs to the Transfer, so an early
 * return deletes it. Progress and outcomes also go out as events through the job.
 */
#include "whisper/download.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "base/errno_text.hpp"
#include "base/handle.hpp"
#include "base/log.hpp"
#include "base/result.hpp"
#include "libcurl/handles.hpp"
#include "whisper/model_file.hpp"

namespace ombrix::whisper {
namespace {

constexpr std::string_view kTag = "ombrix_lib::whisper::commands";
constexpr long kTotalTimeoutSecs = 1800;
constexpr long kConnectTimeoutSecs = 30;
constexpr long kMaxRedirects = 10;

// A model file that one download of this process is writing. A second
// download of the same file is refused while the first holds its claim.
class DownloadClaim {
 public:
  static std::optional<DownloadClaim> take(std::filesystem::path file) {
    std::lock_guard lock(mutex());
    // insert reports false when the path is already in the set, which is how a running download is
    // noticed.
    if (!running().insert(file).second) return std::nullopt;
    return DownloadClaim(std::move(file));
  }
  // Leaves the source empty, which its destructor takes as holding no claim; otherwise the
  // temporary's end would free the path while the new owner still writes.
  DownloadClaim(DownloadClaim&& o) noexcept : file_(std::exchange(o.file_, {})) {}
  DownloadClaim& operator=(DownloadClaim&&) = delete;
  ~DownloadClaim() {
    if (file_.empty()) return;
    std::lock_guard lock(mutex());
    running().erase(file_);
  }

 private:
  explicit DownloadClaim(std::filesystem::path file) : file_(std::move(file)) {}
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::filesystem::path>& running() {
    static std::set<std::filesystem::path> s;
    return s;
  }
  std::filesystem::path file_;
};

// The temporary file: removed when it goes out of scope unless it was renamed
// into place.
class PartialFile {
 public:
  // A leftover from an earlier run is truncated, so a download starts at byte 0 and never appends
  // to old data.
  static Result<PartialFile> create(std::filesystem::path path) {
    FdHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return std::unexpected(errno_text(errno));
    return PartialFile(std::move(path), std::move(fd));
  }
  PartialFile(PartialFile&& o) noexcept : path_(std::move(o.path_)), fd_(std::move(o.fd_)), placed_(o.placed_) {
    // Marks the source as placed, so its destructor doesn't delete the file now owned here.
    o.placed_ = true;
  }
  PartialFile& operator=(PartialFile&&) = delete;
  ~PartialFile() {
    fd_.reset();
    if (!placed_) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);  // a failure to delete is ignored
    }
  }

  // Writes the whole block; interrupted writes are repeated, a write that takes nothing is an error.
  Result<> write(const char* data, std::size_t n) {
    // write may take fewer bytes than asked, so the loop advances past what was taken.
    while (n > 0) {
      ssize_t w = ::write(fd_.get(), data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return std::unexpected(errno_text(errno));
      if (w == 0) return std::unexpected(std::string("failed to write whole buffer"));
      data += w;
      n -= static_cast<std::size_t>(w);
    }
    return {};
  }

  // Flushes and closes the file; it stays under its temporary name.
  Result<> finish() {
    // The data is flushed to disk before the rename can give it the final name. release() gives up
    // the descriptor, so the handle won't close it a second time, even when close fails.
    if (::fsync(fd_.get()) != 0) return std::unexpected(errno_text(errno));
    if (::close(fd_.release()) != 0) return std::unexpected(errno_text(errno));
    return {};
  }
  const std::filesystem::path& path() const { return path_; }

  // Renames the finished file to `target`.
  Result<> place(const std::filesystem::path& target) {
    // Within one filesystem rename replaces the target in one step, so a reader sees either the
    // old file or the new one. On failure placed_ stays false and the destructor removes the
    // temporary file.
    if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(errno_text(errno));
    placed_ = true;
    return {};
  }

 private:
  PartialFile(std::filesystem::path path, FdHandle fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::filesystem::path path_;
  FdHandle fd_;
  bool placed_ = false;
};

// Why a transfer stopped before libcurl finished it.
enum class Stop { none, bad_status, too_large, not_created, cancelled, write_failed };

// What the callbacks and download_model share for one request. `job` is a reference and must
// outlive the transfer; `easy` has to be set before the transfer runs, since the callbacks query
// it.
struct Transfer {
  const DownloadJob& job;
  std::filesystem::path partial;
  CURL* easy = nullptr;
  bool head_done = false;
  bool location_seen = false;
  long status = 0;
  std::uint64_t total = 0;
  std::optional<std::uint64_t> announced{};  // the reply's Content-Length
  std::uint64_t downloaded = 0;
  std::optional<PartialFile> file{};
  Stop stop = Stop::none;
  std::string stop_reason{};
};

// `prefix` must be in lower case, as only `s` is lowered. Header names may arrive in any case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Why a received body is not the model: its length (against the reply's
// Content-Length, or the catalogue size when there is none) or its content.
Result<> check_received(const Transfer& t) {
  // Exact when a length was announced, otherwise only a lower bound: base.en without a
  // Content-Length needs at least 140000000 bytes.
  if (t.announced && t.downloaded != *t.announced)
    return std::unexpected(fmt::format("received {} of the {} bytes announced", t.downloaded, *t.announced));
  if (!t.announced && t.downloaded < t.job.model.size_bytes)
    return std::unexpected(
        fmt::format("received {} bytes, expected at least {}", t.downloaded, t.job.model.size_bytes));
  if (auto model = check_model_file(t.file->path()); !model)
    return std::unexpected("the file is not a whisper model: " + model.error());
  return {};
}

// The head of the response that is not followed further has arrived: check
// its status and open the file.
bool accept_head(Transfer& t) {
  // Set before the checks, so even a refused reply counts as started.
  t.head_done = true;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
  if (t.status < 200 || t.status > 299) {
    t.stop = Stop::bad_status;
    return false;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) t.announced = static_cast<std::uint64_t>(length);
  t.total = t.announced.value_or(t.job.model.size_bytes);
  // An empty optional compares below every value, so a reply without a length passes here and
  // on_body enforces the limit as bytes arrive.
  if (t.announced > most_download_bytes(t.job.model)) {
    t.stop = Stop::too_large;
    return false;
  }
  auto file = PartialFile::create(t.partial);
  if (!file) {
    t.stop = Stop::not_created;
    t.stop_reason = file.error();
    return false;
  }
  t.file.emplace(std::move(*file));
  return true;
}

// libcurl passes one header line per call, for each response of a redirect chain. The blank line
// ends a head: 1xx heads and redirects about to be followed are skipped, so accept_head gets the
// response that counts. Returning a count other than the one received makes libcurl abort.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  std::string_view line(data, len);
  if (starts_with_ci(line, "http/")) {
    // A new status line starts a new response, so an earlier Location must not count for it.
    t.location_seen = false;
  } else if (starts_with_ci(line, "location:")) {
    t.location_seen = true;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    const bool interim = code < 200;
    // A 3xx without a Location can't be followed, so it goes to accept_head and ends as
    // bad_status.
    const bool followed = code >= 300 && code <= 399 && t.location_seen;
    if (!interim && !followed && !accept_head(t)) return 0;
  }
  return len;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  if (!t.head_done && !accept_head(t)) return 0;
  if (t.job.cancelled && t.job.cancelled->load()) {
    t.stop = Stop::cancelled;
    return 0;
  }
  // The subtraction can't wrap, because downloaded grows only by blocks that passed this test. For
  // base.en the limit is 175000000 bytes: with 174999000 stored, a block of 1001 is refused.
  if (len > most_download_bytes(t.job.model) - t.downloaded) {
    t.stop = Stop::too_large;
    return 0;
  }
  if (auto w = t.file->write(data, len); !w) {
    t.stop = Stop::write_failed;
    t.stop_reason = w.error();
    return 0;
  }
  t.downloaded += len;
  const std::uint32_t percent = whole_percent(t.downloaded, t.total);
  // Several blocks can land on the same multiple of five, so one percentage may be reported
  // repeatedly, 0 included. Without an announced length it can pass 100, up to 125.
  if (percent % 5 == 0)
    t.job.emit("whisper-download-progress", to_json(DownloadProgress{t.job.model.id, percent, t.downloaded, t.total}));
  return len;
}

// Called about once a second even while the server sends nothing, so a
// cancel reaches a stalled transfer too, not only the next block.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.job.cancelled && t.job.cancelled->load()) {
    t.stop = Stop::cancelled;
    return 1;
  }
  // Nonzero makes libcurl abort. A shutdown alone leaves `stop` at none, so download_model reports
  // it as a libcurl error, not as a cancellation.
  return t.job.shutdown.stop_requested() ? 1 : 0;
}

std::string curl_reason(CURLcode rc, const char* detail) {
  std::string text = curl_easy_strerror(rc);
  if (detail && *detail) {
    std::string d = detail;
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
    text += " (" + d + ")";
  }
  return text;
}

void ensure_curl_global() {
  // The static's initialiser runs once, even when several threads arrive together.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ready;
}

// The handle keeps the pointers to `t` and error_buffer, so both must outlive it, and the buffer
// needs CURL_ERROR_SIZE bytes. NOSIGNAL keeps libcurl from using signals, which would disturb
// other threads; NOPROGRESS at 0 is what turns on_progress on.
Result<libcurl::EasyHandle> make_client(const DownloadJob& job, Transfer& t, char* error_buffer) {
  ensure_curl_global();
  libcurl::EasyHandle easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("the HTTP library could not be initialised"));
  CURL* h = easy.get();
  CURLcode rc = CURLE_OK;
  // The first failing option sticks in rc and later ones are skipped, so the check at the end
  // reports it. curl_easy_setopt is variadic: numbers must arrive as long, hence 1L.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_URL, job.url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  // Models come over HTTPS with a verified peer, redirects included.
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (job.ca_file) set(CURLOPT_CAINFO, job.ca_file->c_str());
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_TIMEOUT, kTotalTimeoutSecs);
  set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSecs);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_XFERINFOFUNCTION, on_progress);
  set(CURLOPT_XFERINFODATA, &t);
  set(CURLOPT_NOPROGRESS, 0L);
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  return easy;
}

}  // namespace

Json to_json(const DownloadProgress& p) {
  Json j = Json::object();
  j["model_id"] = p.model_id;
  j["progress"] = p.progress;
  j["downloaded"] = p.downloaded;
  j["total"] = p.total;
  return j;
}

// Rounds down: 69999999 of 140000000 is 49. A total of 0 gives NaN for 0 bytes, answered with 0,
// and infinity otherwise, answered with the largest value; converting either to an integer would
// be undefined.
std::uint32_t whole_percent(std::uint64_t downloaded, std::uint64_t total) {
  const double p = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
  if (std::isnan(p) || p <= 0.0) return 0;
  if (p >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(p);
}

// Only the number is read from libcurl, and HTTP/2 replies carry no phrase at all, so the text is
// looked up here.
std::string_view status_reason(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

// The catalogue sizes are rounded, so a quarter is allowed on top: 140000000 gives 175000000.
std::uint64_t most_download_bytes(const SpeechModelInfo& model) { return model.size_bytes + model.size_bytes / 4; }

// The same folder as the target, which keeps the later rename within one filesystem.
std::filesystem::path partial_path(const std::filesystem::path& models_dir, std::string_view filename) {
  return models_dir / (std::string(filename) + ".part");
}

// Blocks until the transfer is over. A cancelled download and a file already there come back as
// values, not as errors.
Result<std::string> download_model(const DownloadJob& job) {
  const auto& id = job.model.id;
  const auto target = job.models_dir / job.model.filename;

  // Held until return, so the check, the writing and the rename can't overlap with another
  // download of this target.
  auto claim = DownloadClaim::take(target);
  if (!claim) return std::unexpected(fmt::format("Model '{}' is already being downloaded", id));

  std::error_code ec;
  // Also entered when existence couldn't be determined; file_size then decides. A base.en file of
  // 100000000 bytes is below 140000000 and gets removed, while a full-sized one ends the call
  // before any event.
  if (std::filesystem::exists(target, ec) || ec) {
    auto size = std::filesystem::file_size(target, ec);
    if (!ec && size >= job.model.size_bytes) return fmt::format("Model '{}' already downloaded", id);
    log::info(kTag, "Model '{}' file is incomplete, re-downloading", id);
    std::filesystem::remove(target, ec);
  }

  log::info(kTag, "Downloading model '{}' to {}", id, target.string());
  // Clears a cancel left from an earlier download, which would stop this one too; cancels count
  // from here on.
  if (job.cancelled) job.cancelled->store(false);
  job.emit("whisper-download-started", Json(id));

  // `t` and `error` are declared before `easy`, so they are destroyed after it and the handle's
  // pointers stay valid.
  Transfer t{job, partial_path(job.models_dir, job.model.filename)};
  std::array<char, CURL_ERROR_SIZE> error{};
  auto easy = make_client(job, t, error.data());
  if (!easy) return std::unexpected("Failed to create HTTP client: " + easy.error());
  t.easy = easy->get();

  const CURLcode rc = curl_easy_perform(t.easy);
  // A reply that is not the model: nothing of it is kept.
  auto refused = [&](const std::string& reason) -> Result<std::string> {
    // Deleted before the event goes out, so a listener finds the partial file gone.
    t.file.reset();
    job.emit("whisper-download-failed", Json(id));
    log::warn(kTag, "Download of model '{}' refused: {}", id, reason);
    return std::unexpected(fmt::format("Download failed for '{}': {}", id, reason));
  };
  auto cancelled = [&]() -> Result<std::string> {
    t.file.reset();  // deletes the partial file
    job.emit("whisper-download-cancelled", Json(id));
    log::info(kTag, "Whisper model '{}' download cancelled", id);
    return fmt::format("Download cancelled for '{}'", id);
  };

  // Looked at before rc, which shows a callback's abort only as a general write or abort error.
  switch (t.stop) {
    case Stop::bad_status:
      return std::unexpected(fmt::format("Download failed with status: {} {}", t.status, status_reason(t.status)));
    case Stop::too_large:
      return refused(
          t.announced ? fmt::format("the server announced {} bytes, more than the {} expected", *t.announced,
                                    most_download_bytes(job.model))
                      : fmt::format("the server sent more than the {} bytes expected", most_download_bytes(job.model)));
    case Stop::not_created:
      return std::unexpected("Failed to create model file: " + t.stop_reason);
    case Stop::cancelled:
      return cancelled();
    case Stop::write_failed:
      return std::unexpected("Failed to write model file: " + t.stop_reason);
    case Stop::none:
      break;
  }
  if (rc != CURLE_OK) {
    // Without a head the request failed early, for example in the name lookup or the TLS
    // handshake; after one, the body broke off.
    if (!t.head_done) return std::unexpected("Failed to start download: " + curl_reason(rc, error.data()));
    // A transfer can fail by itself while a cancel is pending; it then counts as cancelled.
    if (job.cancelled && job.cancelled->load()) return cancelled();
    return std::unexpected("Download error: " + curl_reason(rc, error.data()));
  }

  // For example a 200 reply with a Content-Length of 0, which libcurl treats as a success.
  if (t.downloaded == 0) {
    t.file.reset();
    job.emit("whisper-download-failed", Json(id));
    return std::unexpected(
        fmt::format("Download failed for '{}': no data received. Please check your connection and try again.", id));
  }
  // The order matters: finish() flushes and closes the file, the checks then work on it by path,
  // and only a file that passed them gets the target name.
  if (auto finished = t.file->finish(); !finished)
    return std::unexpected("Failed to write model file: " + finished.error());
  if (auto received = check_received(t); !received) return refused(received.error());
  if (auto placed = t.file->place(target); !placed)
    return std::unexpected("Failed to write model file: " + placed.error());
  job.emit("whisper-download-completed", Json(id));
  log::info(kTag, "Model '{}' downloaded successfully ({} bytes)", id, t.downloaded);
  return fmt::format("Model '{}' downloaded successfully", id);
}

}  // namespace ombrix::whisper
