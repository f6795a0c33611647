#include "capture/png.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/base64.hpp"
#include "base/result.hpp"

namespace ombrix::capture {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The zlib stream's header: deflate with a 32 KiB window, "fastest" level.
constexpr std::array<std::uint8_t, 2> kZlibHeader = {0x78, 0x01};
constexpr std::uint8_t kFilterSub = 1;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// The CRC of a chunk: over its type and its data.
std::uint32_t chunk_crc(std::string_view type, const std::uint8_t* data, std::size_t size) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  // zlib takes at most 4 GiB at once; a band is far smaller.
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data, std::size_t size,
               std::uint32_t crc) {
  put32(out, static_cast<std::uint32_t>(size));
  out.insert(out.end(), type.begin(), type.end());
  if (size) out.insert(out.end(), data, data + size);
  put32(out, crc);
}

// One band of rows, filtered and deflated. Every band but the last ends on a
// byte boundary with an empty stored block (a sync flush), so the bands join
// into one deflate stream; the last one ends it.
struct Band {
  std::vector<std::uint8_t> deflated;
  std::uint32_t crc = 0;     // of the IDAT chunk that holds `deflated`
  uLong adler = 0;           // of the filtered rows
  std::size_t filtered = 0;  // their length
  std::string error;
};

// The buffers of the thread that encodes a band, kept from band to band:
// fresh ones of this size would cost their pages' first touch every time.
struct Scratch {
  std::vector<std::uint8_t> filtered;
  std::vector<std::uint8_t> deflated;
};
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

Band deflate_band(const platform::RgbaImage& image, std::uint32_t first_row, std::uint32_t rows, bool last) {
  Band band;
  const std::size_t stride = std::size_t{image.width} * 4;
  Scratch& s = scratch();
  const std::size_t filtered_size = (stride + 1) * rows;
  if (s.filtered.size() < filtered_size) s.filtered.resize(filtered_size);
  std::uint8_t* f = s.filtered.data();
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* row = image.pixels.data() + (first_row + r) * stride;
    *f++ = kFilterSub;
    std::memcpy(f, row, std::min<std::size_t>(stride, 4));
    for (std::size_t i = 4; i < stride; ++i) f[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
    f += stride;
  }
  band.filtered = filtered_size;
  band.adler = adler32(1, s.filtered.data(), static_cast<uInt>(filtered_size));

  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    band.error = "out of memory";
    return band;
  }
  const std::size_t bound = deflateBound(&z, filtered_size) + 16;
  if (s.deflated.size() < bound) s.deflated.resize(bound);
  z.next_in = s.filtered.data();
  z.avail_in = static_cast<uInt>(filtered_size);
  z.next_out = s.deflated.data();
  z.avail_out = static_cast<uInt>(bound);
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
  band.deflated.assign(s.deflated.data(), s.deflated.data() + z.total_out);
  deflateEnd(&z);
  if (!done) {
    band.error = z.msg ? z.msg : "the deflate stream did not end";
    return band;
  }
  band.crc = chunk_crc("IDAT", band.deflated.data(), band.deflated.size());
  return band;
}

// The bands of one image and who has taken which: a band is taken by exactly
// one thread, and the caller waits only for bands another thread has begun.
struct BandWork {
  BandWork(const platform::RgbaImage& img, std::uint32_t n) : image(img), bands(n), count(n) {}
  const platform::RgbaImage& image;
  std::vector<Band> bands;
  const std::uint32_t count;
  std::atomic<std::uint32_t> next{0};
  std::mutex m;
  std::condition_variable finished_one;
  std::uint32_t finished = 0;

  // Takes and encodes bands until none is left untaken.
  void take_bands() {
    for (std::uint32_t i; (i = next.fetch_add(1)) < count;) {
      const std::uint32_t first = i * kBandRows;
      Band b = deflate_band(image, first, std::min(kBandRows, image.height - first), i + 1 == count);
      std::lock_guard lock(m);
      bands[i] = std::move(b);
      ++finished;
      finished_one.notify_all();
    }
  }
};

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const platform::RgbaImage& image, const Helper& helper) {
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return std::unexpected(std::string("the pixels do not fill the image"));
  if (image.width == 0 || image.height == 0 || image.width > 0x7fffffffu || image.height > 0x7fffffffu)
    return std::unexpected(std::string("the image has no pixels or is too large for a PNG"));
  if (std::size_t{image.width} * 4 + 1 > (std::size_t{1} << 31) / kBandRows)
    return std::unexpected(std::string("the image is too wide"));

  const std::uint32_t count = (image.height + kBandRows - 1) / kBandRows;
  auto work = std::make_shared<BandWork>(image, count);
  if (helper)
    for (std::uint32_t i = 1; i < count; ++i) helper([work] { work->take_bands(); });
  work->take_bands();
  {
    std::unique_lock lock(work->m);
    work->finished_one.wait(lock, [&] { return work->finished == count; });
  }

  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::size_t total = out.size() + 25 + 14 + 16 + 12;
  for (const auto& b : work->bands) {
    if (!b.error.empty()) return std::unexpected(b.error);
    total += b.deflated.size() + 12;
  }
  out.reserve(total);

  std::vector<std::uint8_t> ihdr;
  put32(ihdr, image.width);
  put32(ihdr, image.height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, truecolour with alpha, deflate, adaptive filters, no interlace
  put_chunk(out, "IHDR", ihdr.data(), ihdr.size(), chunk_crc("IHDR", ihdr.data(), ihdr.size()));

  put_chunk(out, "IDAT", kZlibHeader.data(), kZlibHeader.size(),
            chunk_crc("IDAT", kZlibHeader.data(), kZlibHeader.size()));
  uLong adler = 1;
  for (const auto& b : work->bands) {
    put_chunk(out, "IDAT", b.deflated.data(), b.deflated.size(), b.crc);
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.filtered));
  }
  std::vector<std::uint8_t> trailer;
  put32(trailer, static_cast<std::uint32_t>(adler));
  put_chunk(out, "IDAT", trailer.data(), trailer.size(), chunk_crc("IDAT", trailer.data(), trailer.size()));
  put_chunk(out, "IEND", nullptr, 0, chunk_crc("IEND", nullptr, 0));
  return out;
}

Result<std::string> encode_png_base64(const platform::RgbaImage& image, const Helper& helper) {
  auto png = encode_png(image, helper);
  if (!png) return std::unexpected(png.error());
  return base64_encode(*png);
}

}  // namespace ombrix::capture
