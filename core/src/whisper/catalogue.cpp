/*
 * Turns a compile-time table of models into owned records and connects them to files on disk.
 * Lookups copy an entry with is_downloaded unset; a separate pass over the models folder fills
 * that flag in, so it describes the moment of that pass. The folder is created whenever its path
 * is asked for. Filesystem errors are taken as error codes and come back as a text or as "not
 * downloaded".
 */
#include "whisper/catalogue.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/result.hpp"
#include "framework/app_dirs.hpp"

#ifndef OMBRIX_MODEL_REPOSITORY
#error "OMBRIX_MODEL_REPOSITORY (the speech-model repository's HTTPS base address) is set by the build"
#endif

namespace ombrix::whisper {
namespace {

// Views of string literals, which live as long as the program; this lets the table be constexpr
// without allocating.
struct Entry {
  std::string_view id, name, description;
  std::uint64_t size_bytes;
  std::string_view size_label, download_url, filename;
};

// The compiler joins adjacent string literals, so `file` must be a literal too.
#define OMBRIX_MODEL_URL(file) OMBRIX_MODEL_REPOSITORY "/resolve/main/" file

// size_bytes is more than a label: a download takes an existing file below it as incomplete and
// refuses a reply more than a quarter above it. A value larger than the real file would have the
// model fetched again on each request.
constexpr Entry kCatalogue[] = {
    {"base.en", "Base English", "Fast, good accuracy for English. ~140MB", 140000000, "~140MB",
     OMBRIX_MODEL_URL("ggml-base.en.bin"), "ggml-base.en.bin"},
    {"base", "Base Multilingual", "Fast, supports 99 languages. ~140MB", 140000000, "~140MB",
     OMBRIX_MODEL_URL("ggml-base.bin"), "ggml-base.bin"},
    {"small.en", "Small English", "Better accuracy for English. ~460MB", 460000000, "~460MB",
     OMBRIX_MODEL_URL("ggml-small.en.bin"), "ggml-small.en.bin"},
    {"small", "Small Multilingual", "Better accuracy, supports 99 languages. ~460MB", 460000000, "~460MB",
     OMBRIX_MODEL_URL("ggml-small.bin"), "ggml-small.bin"},
    {"medium.en", "Medium English", "High accuracy for English. ~1.5GB", 1500000000, "~1.5GB",
     OMBRIX_MODEL_URL("ggml-medium.en.bin"), "ggml-medium.en.bin"},
    {"medium", "Medium Multilingual", "High accuracy, supports 99 languages. ~1.5GB", 1500000000, "~1.5GB",
     OMBRIX_MODEL_URL("ggml-medium.bin"), "ggml-medium.bin"},
    {"large-v3", "Large V3 (Multilingual)", "Highest accuracy, supports 99 languages. ~3GB", 3000000000, "~3GB",
     OMBRIX_MODEL_URL("ggml-large-v3.bin"), "ggml-large-v3.bin"},
};

#undef OMBRIX_MODEL_URL

SpeechModelInfo info(const Entry& e) {
  return {std::string(e.id),         std::string(e.name),         std::string(e.description), e.size_bytes,
          std::string(e.size_label), std::string(e.download_url), std::string(e.filename),    false};
}

}  // namespace

std::string shown_model_id(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (char c : id) {
    // Unsigned, because a signed char would put UTF-8 bytes from 0x80 up below 0x20 and escape
    // them. A newline becomes "\x0a".
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\')
      out += "\\\\";
    else if (u < 0x20 || u == 0x7f)
      out += fmt::format("\\x{:02x}", u);
    else
      out.push_back(c);
  }
  return out;
}

Json to_json(const SpeechModelInfo& m) {
  Json j = Json::object();
  j["id"] = m.id;
  j["name"] = m.name;
  j["description"] = m.description;
  j["size_bytes"] = m.size_bytes;
  j["size_label"] = m.size_label;
  j["download_url"] = m.download_url;
  j["filename"] = m.filename;
  j["is_downloaded"] = m.is_downloaded;
  return j;
}

std::vector<SpeechModelInfo> available_models() {
  std::vector<SpeechModelInfo> out;
  out.reserve(std::size(kCatalogue));
  for (const auto& e : kCatalogue) out.push_back(info(e));
  return out;
}

std::optional<SpeechModelInfo> find_model(std::string_view id) {
  for (const auto& e : kCatalogue)
    if (e.id == id) return info(e);
  return std::nullopt;
}

Result<std::filesystem::path> models_dir_in(const std::filesystem::path& data_dir) {
  auto dir = data_dir / "models";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A folder that already exists isn't an error here.
  if (ec) return std::unexpected("Failed to create models directory: " + ec.message());
  return dir;
}

Result<std::filesystem::path> get_models_dir(fw::App& app) {
  const auto* dirs = app.states().try_get<fw::AppDirs>();
  if (!dirs || dirs->data_dir.empty())
    return std::unexpected(std::string("Failed to get app data directory: unknown path"));
  return models_dir_in(dirs->data_dir);
}

bool is_downloaded(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  return !ec && size > 0;
}

void mark_downloaded_models(std::vector<SpeechModelInfo>& models, const std::filesystem::path& dir) {
  // Sets the flag either way, so a list can be refreshed after a file came or went.
  for (auto& m : models) m.is_downloaded = is_downloaded(dir / m.filename);
}

}  // namespace ombrix::whisper
