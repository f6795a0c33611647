/*
 * Serves front-end files out of a compressed blob. A request path is decoded and normalised,
 * matched against the sorted index through a few fallbacks, and the entry found is decompressed
 * into a fresh string that the returned asset owns. Because nothing returned points into the blob,
 * drop_blob_pages can release its memory between requests. The functions keep no state of their
 * own; everything comes from the table passed in.
 */
#include "framework/assets.hpp"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/errno_text.hpp"
#include "base/log.hpp"
#include "base/result.hpp"

namespace ombrix::fw {
namespace {

// Decodes in a single pass, so "%2541" becomes "%41" and no further. An escape that is cut short
// or has a bad digit is copied unchanged.
std::string percent_decode(std::string_view in) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

const AssetIndexEntry* find(const AssetTable& t, std::string_view key) {
  // The binary search relies on the entries being in byte order of their keys. It stops at the
  // first key not less than the wanted one, which may be a different key, hence the equality check
  // after it.
  auto it = std::lower_bound(t.entries.begin(), t.entries.end(), key,
                             [](const AssetIndexEntry& e, std::string_view k) { return std::string_view(e.key) < k; });
  if (it != t.entries.end() && std::string_view(it->key) == key) return &*it;
  return nullptr;
}

}  // namespace

std::string content_type_for(std::string_view key) {
  auto ends = [&](std::string_view s) { return key.size() >= s.size() && key.substr(key.size() - s.size()) == s; };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".json") || ends(".map")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".woff")) return "font/woff";
  if (ends(".ttf")) return "font/ttf";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".onnx")) return "application/octet-stream";
  return "application/octet-stream";
}

void drop_blob_pages(const AssetTable& t) {
  if (t.file_backed_blob.empty()) return;
  // Only whole pages inside the blob: the pages at its ends also hold other data.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(t.file_backed_blob.data());
  // The start is rounded up and the end down. With 4096-byte pages, a blob from 4196 to 20100
  // gives 8192 to 16384, so two pages are dropped.
  const auto first = (begin + page - 1) / page * page;
  const auto last = (begin + t.file_backed_blob.size()) / page * page;
  // A small blob may cover no whole page; first can then lie beyond last, and the unsigned length
  // would wrap.
  if (first >= last) return;
  // MADV_DONTNEED on a private file mapping that is never written only unmaps:
  // the next read faults the same bytes in from the file.
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
    log::debug("ombrix::framework::assets", "Could not drop the asset pages: {}", errno_text(errno));
}

Result<std::string> decompress_entry(const AssetTable& t, const AssetIndexEntry& e) {
  std::string out(e.raw_length, '\0');
  // Passed in as the room available and set by the decoder to the bytes written, so output shorter
  // than the index promises also counts as a failure.
  std::size_t out_size = e.raw_length;
  auto rc = BrotliDecoderDecompress(e.length, t.blob + e.offset, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != e.raw_length)
    return std::unexpected(std::string("failed to decompress asset ") + e.key);
  return out;
}

// "/chats/" becomes "chats" and is tried as "/chats", "/chats.html" and "/chats/index.html"; "/"
// becomes "index.html". Only one trailing slash is removed, and that before decoding.
Result<Asset> lookup_asset(const AssetTable& t, std::string_view raw_path) {
  std::string_view p = raw_path;
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode(p);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const AssetIndexEntry* e = find(t, "/" + path);
  if (!e) e = find(t, "/" + path + ".html");
  if (!e) e = find(t, "/" + path + "/index.html");
  if (!e) {
    log::debug("ombrix::framework::assets", "Asset `{}` not found; fallback to index.html", path);
    e = find(t, "/index.html");
    if (!e) return std::unexpected(std::string("Asset `") + path + "` not found");
  }
  auto bytes = decompress_entry(t, *e);
  if (!bytes) return std::unexpected(bytes.error());
  // Key and type come from the entry that matched, not from the request, so a fallback answer is
  // labelled text/html.
  return Asset{e->key, content_type_for(e->key), std::move(*bytes)};
}

}  // namespace ombrix::fw
