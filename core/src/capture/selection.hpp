#pragma once
// The rectangle a user drags over one monitor, and cutting it out of that
// monitor's grab.
#include <cstdint>
#include <expected>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/screen_grab.hpp"

namespace ombrix::capture {

// Physical pixels relative to the monitor's top-left corner.
struct SelectionCoords {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const SelectionCoords&) const = default;
};

// An object {x, y, width, height} or an array of the four values; the
// reader's message when it is neither.
Result<SelectionCoords> read_selection_coords(const Json& v);

// The part of the selection that lies on a W x H grab: a start past the right
// or bottom edge moves to the last column or row, and the size is cut at the edge.
SelectionCoords clamp_to_image(const SelectionCoords& s, std::uint32_t image_width, std::uint32_t image_height);

// Copies the area (already inside the image) out of it.
platform::RgbaImage crop(const platform::RgbaImage& image, const SelectionCoords& area);

}  // namespace ombrix::capture
