/*
 * Picks a place on disk for each download a web context starts. The download-started signal
 * attaches two handlers to the download; the one for the destination cleans the suggested name,
 * reserves an empty file under it and points WebKit at that file. If either step fails, the
 * download is cancelled and the reason logged.
 */
#include "framework/gtk/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstring>

#include "base/errno_text.hpp"
#include "base/handle.hpp"
#include "base/log.hpp"
#include "base/result.hpp"
#include "platform/linux/gobject_handle.hpp"

namespace ombrix::fw {
namespace {

constexpr std::string_view kTag = "ombrix::framework::gtk";
constexpr int kMaxNumber = 10000;

// The number goes before the last dot, so "a.tar.gz" with 1 becomes "a.tar (1).gz". A name without
// a dot gets it at the end.
std::string numbered(const std::string& name, int n) {
  if (n == 0) return name;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return fmt::format("{} ({})", name, n);
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

gboolean decide_destination_cb(WebKitDownload* download, gchar* suggested, gpointer) {
  std::error_code ec;
  auto folder = download_folder();
  // The error code is ignored here because a folder that could not be made shows up as a failed
  // open in reserve_download_file.
  std::filesystem::create_directories(folder, ec);
  auto file = reserve_download_file(folder, suggested ? suggested : "");
  if (!file) {
    log::error(kTag, "download refused: {}", file.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  GErrorHandle error;
  Handle<gchar, g_free> uri(g_filename_to_uri(file->c_str(), nullptr, out_param(error)));
  if (!uri) {
    log::error(kTag, "download refused: {}", error ? error->message : "no file address");
    // Without this the refused download would leave its empty reservation in the folder.
    std::filesystem::remove(*file, ec);
    webkit_download_cancel(download);
    return TRUE;
  }
  // The file is the empty one reserved above, so it may be written over.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  log::info(kTag, "download saved as `{}`", file->string());
  return TRUE;
}

void download_failed_cb(WebKitDownload* download, GError* error, gpointer) {
  log::error(kTag, "download failed: {}", error ? error->message : "unknown error");
  (void)download;
}

void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed_cb), nullptr);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested)
    if (c >= 0x20 && c != 0x7f) name.push_back(static_cast<char>(c));
  // Runs after the path is cut off: "../../.profile" is ".profile" by now and becomes "profile",
  // so no download turns into a hidden file.
  auto start = name.find_first_not_of(". ");
  name = start == std::string::npos ? "" : name.substr(start);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.size() > 200) name.resize(200);
  return name.empty() ? "download" : name;
}

Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& folder, std::string_view suggested) {
  const std::string name = safe_download_name(suggested);
  for (int n = 0; n < kMaxNumber; ++n) {
    auto path = folder / numbered(name, n);
    // Testing and creating are one step, so two downloads of the same name cannot reserve the same
    // file. Only EEXIST moves on to the next number; an error such as a missing permission would
    // repeat for each name and ends the search.
    if (FdHandle made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)); made)
      return path;  // reserved; closed again at once
    if (errno != EEXIST)
      return std::unexpected(fmt::format("Failed to create `{}`: {}", path.string(), errno_text(errno)));
  }
  return std::unexpected(fmt::format("No free file name for `{}` in `{}`", name, folder.string()));
}

// An empty `pages` has to be refused first, since each string starts with the empty one and any
// blob would match.
bool is_own_blob(std::string_view uri, std::string_view pages) {
  return !pages.empty() && uri.starts_with("blob:") && uri.substr(5).starts_with(pages);
}

std::filesystem::path download_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void route_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started_cb), nullptr);
}

}  // namespace ombrix::fw
