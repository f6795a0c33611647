#pragma once
// Where the web views' downloads go. Every download is saved into the user's
// download folder under a name of its own: the page's suggested name reduced to
// a plain file name, numbered when the folder already has one of that name.
// A download never replaces a file and never leaves that folder.
#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace ombrix::fw {

// The suggested name as a plain file name: its last path component, without
// control characters, leading dots or blanks; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// Creates a new empty file in `folder` for the suggested name ("name.ext",
// then "name (1).ext", "name (2).ext", ...) and answers its path. Creation is
// exclusive, so an existing file or link of that name is never opened.
Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& folder, std::string_view suggested);

// The user's download folder (XDG), else "Downloads" in the home folder.
std::filesystem::path download_folder();

// True for the address of a file that one of our pages made itself, such as
// an exported conversation: a blob of `pages` ("ombrix://localhost/" gives
// "blob:ombrix://localhost/...").
bool is_own_blob(std::string_view uri, std::string_view pages);

// Sends every download that starts in the context into `download_folder()`.
void route_downloads(WebKitWebContext* context);

}  // namespace ombrix::fw
