#pragma once
// Fetching one catalogue model into the models folder over HTTPS, block by
// block, with progress events and a shared cancel flag. The file is written
// under a temporary name beside the model file and renamed into place only
// when the whole body has arrived with the expected length (the reply's
// Content-Length, or at least the catalogue size when it gives none) and
// passes the model-file check, so an interrupted, short, overlong or foreign
// download never leaves a file that counts as downloaded.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "whisper/catalogue.hpp"

namespace ombrix::whisper {

struct DownloadProgress {
  std::string model_id;
  std::uint32_t progress = 0;  // whole percent, may pass 100
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};
Json to_json(const DownloadProgress& p);

// Whole percent of `downloaded` in `total`, truncated and saturated ("NaN" gives 0).
std::uint32_t whole_percent(std::uint64_t downloaded, std::uint64_t total);

// The standard reason phrase of an HTTP status, or "<unknown status code>".
std::string_view status_reason(long status);

struct DownloadJob {
  SpeechModelInfo model;
  std::string url;  // normally model.download_url
  std::filesystem::path models_dir;
  std::optional<std::filesystem::path> ca_file;  // extra trust for a private server; none: the system's
  std::atomic<bool>* cancelled = nullptr;        // the shared cancel flag
  std::stop_token shutdown;                      // the runtime is stopping: give up at once
  std::function<void(const std::string& event, const Json& payload)> emit;
};

// Runs the whole download; answers the confirmation text or the error text.
Result<std::string> download_model(const DownloadJob& job);

// The most bytes a download of `model` may bring: the catalogue size, which
// is rounded down (base.en's file is about 148 MB against 140,000,000),
// and a quarter more. A reply announcing more is refused at once, and a body
// that runs past it is cut there.
std::uint64_t most_download_bytes(const SpeechModelInfo& model);

// Where a download of `filename` writes before the rename.
std::filesystem::path partial_path(const std::filesystem::path& models_dir, std::string_view filename);

}  // namespace ombrix::whisper
