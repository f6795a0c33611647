#pragma once
// The embedded front end: one Brotli blob plus a sorted index, generated at
// build time from the web app's output folder.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace ombrix::fw {

struct AssetIndexEntry {
  const char* key;  // "/index.html", "/assets/index-abc.js"
  std::size_t offset;
  std::size_t length;      // compressed
  std::size_t raw_length;  // decompressed
};

struct AssetTable {
  std::span<const AssetIndexEntry> entries;  // sorted by key
  const unsigned char* blob = nullptr;
  std::span<const char* const> script_hashes;  // "'sha256-…'" per script file
  // The whole blob when it lies in this executable's read-only data: pages the
  // kernel can take out of the process and map again from the file, unchanged.
  // Empty for a blob held in memory of ours (tests), which must never be dropped.
  std::span<const unsigned char> file_backed_blob{};
};

// The table compiled into this executable.
AssetTable embedded_assets();

struct Asset {
  std::string key;
  std::string mime;
  std::string bytes;  // decompressed
};

// Answers a page request for `path` (as the scheme handler sees it, e.g. "/chats",
// "/assets/x.js"): exact key, then ".html", then "/index.html", else index.html.
// Fails only when the fallback page is missing or an entry cannot be decompressed.
Result<Asset> lookup_asset(const AssetTable& table, std::string_view path);

std::string content_type_for(std::string_view key);

// Takes the pages of a file-backed blob out of this process: once an entry is
// served its bytes live in the response, and the compressed pages would stay
// resident for the process's whole life. A later read maps them again from the
// file (or the page cache). Does nothing for a blob that is not file-backed.
void drop_blob_pages(const AssetTable& table);

// Brotli-decompresses one entry.
Result<std::string> decompress_entry(const AssetTable& table, const AssetIndexEntry& e);

}  // namespace ombrix::fw
