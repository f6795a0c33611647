#pragma once
// Reading screenshots back: Base64 text -> PNG -> 8-bit RGBA pixels.
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/screen_grab.hpp"

namespace ombrix::test {

// The picture inside a Base64 PNG, or why it is not one (not Base64, not a
// PNG, or not truecolour with alpha at 8 bits).
Result<platform::RgbaImage> decode_base64_png(std::string_view text);

// The RGBA value at (x, y).
std::array<std::uint8_t, 4> pixel_at(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y);

}  // namespace ombrix::test
