#pragma once
// The built-in list of speech models, the folder their files live in, and the
// rule that tells whether a model's file is there.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "framework/app.hpp"

namespace ombrix::whisper {

struct SpeechModelInfo {
  std::string id;
  std::string name;
  std::string description;
  std::uint64_t size_bytes = 0;
  std::string size_label;
  std::string download_url;
  std::string filename;
  bool is_downloaded = false;
};

// The eight keys in declaration order.
Json to_json(const SpeechModelInfo& m);

// The seven catalogue entries in their fixed order, none marked downloaded.
std::vector<SpeechModelInfo> available_models();

// The entry whose id equals `id` byte for byte.
std::optional<SpeechModelInfo> find_model(std::string_view id);

// `id` as answer texts show it: control characters as "\xNN" and a backslash
// as "\\", so a text that quotes it loses nothing (a NUL would end it on the
// way to the page) and hides nothing.
std::string shown_model_id(std::string_view id);

// "<data folder>/models", created with its parents; the answer texts are the
// commands' own ("Failed to get app data directory: {}", "Failed to create models directory: {}").
Result<std::filesystem::path> get_models_dir(fw::App& app);
Result<std::filesystem::path> models_dir_in(const std::filesystem::path& data_dir);

// Downloaded: the file's metadata (links followed) can be read and its length is above 0.
bool is_downloaded(const std::filesystem::path& file);
void mark_downloaded_models(std::vector<SpeechModelInfo>& models, const std::filesystem::path& dir);

}  // namespace ombrix::whisper
