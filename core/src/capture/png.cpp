#include "capture/png.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

#include "base/base64.hpp"
#include "base/handle.hpp"

namespace ombrix::capture {
namespace {

std::unexpected<std::string> failed(int code) { return std::unexpected(std::string(spng_strerror(code))); }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const platform::RgbaImage& image) {
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return std::unexpected(std::string("the pixels do not fill the image"));
  Handle<spng_ctx, spng_ctx_free> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return std::unexpected(std::string("out of memory"));
  int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (!rc) rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  if (!rc) rc = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
  if (rc) return failed(rc);
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if ((rc = spng_set_ihdr(ctx.get(), &ihdr))) return failed(rc);
  if ((rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)))
    return failed(rc);
  std::size_t size = 0;
  Handle<void, std::free> buffer(spng_get_png_buffer(ctx.get(), &size, &rc));
  if (!buffer) return failed(rc ? rc : SPNG_EINTERNAL);
  auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::expected<std::string, std::string> encode_png_base64(const platform::RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) return std::unexpected(png.error());
  return base64_encode(*png);
}

}  // namespace ombrix::capture
