/*
 * Reads a selection from JSON, fits it to a grab and copies that part out. `crop` does no bounds
 * checks of its own, so a selection has to go through `clamp_to_image`, with the same image's
 * size, before it.
 */
#include "capture/selection.hpp"

#include <algorithm>
#include <vector>

#include "base/result.hpp"
#include "framework/args.hpp"

namespace ombrix::capture {

Result<SelectionCoords> read_selection_coords(const Json& v) {
  static const std::vector<args::Field<SelectionCoords>> fields = {
      args::field("x", &SelectionCoords::x, args::as_u32),
      args::field("y", &SelectionCoords::y, args::as_u32),
      args::field("width", &SelectionCoords::width, args::as_u32),
      args::field("height", &SelectionCoords::height, args::as_u32),
  };
  return args::read_record(v, "SelectionCoords", fields);
}

SelectionCoords clamp_to_image(const SelectionCoords& s, std::uint32_t image_width, std::uint32_t image_height) {
  // On a 100-pixel-wide image, x = 150 and width = 30 become x = 99 and width = 1. The zero case
  // avoids 0 - 1 wrapping to the largest value; it yields x = 0 and width 0.
  const std::uint32_t x = std::min(s.x, image_width == 0 ? 0 : image_width - 1);
  const std::uint32_t y = std::min(s.y, image_height == 0 ? 0 : image_height - 1);
  return {x, y, std::min(s.width, image_width - x), std::min(s.height, image_height - y)};
}

platform::RgbaImage crop(const platform::RgbaImage& image, const SelectionCoords& a) {
  platform::RgbaImage out{a.width, a.height, {}};
  out.pixels.resize(std::size_t{a.width} * a.height * 4);
  const std::size_t row = std::size_t{a.width} * 4;
  for (std::uint32_t r = 0; r < a.height; ++r) {
    // Source rows are image.width pixels apart, output rows only a.width, at 4 bytes per pixel.
    auto from = image.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{a.y + r} * image.width + a.x) * 4);
    std::copy(from, from + static_cast<std::ptrdiff_t>(row), out.pixels.begin() + static_cast<std::ptrdiff_t>(r * row));
  }
  return out;
}

}  // namespace ombrix::capture
