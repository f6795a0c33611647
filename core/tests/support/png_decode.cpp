/*
 * Turns Base64 text into pixels in stages, each of which can end with an error: decode the text,
 * read the PNG header, check its format, then decode the image into a buffer of the size libspng
 * reports.
 */
#include "support/png_decode.hpp"

#include <spng.h>

#include <memory>

#include "base/base64.hpp"
#include "base/result.hpp"

namespace ombrix::test {

Result<platform::RgbaImage> decode_base64_png(std::string_view text) {
  auto bytes = base64_decode(text);
  if (!bytes) return std::unexpected(std::string("not standard Base64"));
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (int rc = spng_set_png_buffer(ctx.get(), bytes->data(), bytes->size())) return std::unexpected(spng_strerror(rc));
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return std::unexpected(spng_strerror(rc));
  // Checked before decoding because SPNG_FMT_RGBA8 would convert other formats, hiding that the
  // PNG was not stored as RGBA.
  if (ihdr.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || ihdr.bit_depth != 8)
    return std::unexpected("colour type " + std::to_string(ihdr.color_type) + " at " + std::to_string(ihdr.bit_depth) +
                           " bits");
  platform::RgbaImage image{ihdr.width, ihdr.height, {}};
  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return std::unexpected(spng_strerror(rc));
  image.pixels.resize(size);
  if (int rc = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, 0))
    return std::unexpected(spng_strerror(rc));
  return image;
}

std::array<std::uint8_t, 4> pixel_at(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Rows are packed without padding: at width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 =
  // 92. The coordinates must lie inside the image.
  const auto* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace ombrix::test
