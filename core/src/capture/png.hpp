#pragma once
// Screenshots as PNG: truecolour with alpha, 8 bits per channel.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/screen_grab.hpp"

namespace ombrix::capture {

// Fast settings (compression level 1, the SUB filter on every row): a 1080p
// screen in tens of milliseconds, where the defaults take over a second.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const platform::RgbaImage& image);

// PNG bytes -> standard Base64 text, as the page receives screenshots.
std::expected<std::string, std::string> encode_png_base64(const platform::RgbaImage& image);

}  // namespace ombrix::capture
