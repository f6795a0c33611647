#pragma once
// Screenshots as PNG: truecolour with alpha, 8 bits per channel.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/screen_grab.hpp"

namespace ombrix::capture {

// Hands a piece of work to another thread; it may also never run it (the
// encoder then does that work itself).
using Helper = std::function<void(std::function<void()>)>;

// Fast settings (compression level 1, the SUB filter on every row). The rows
// are deflated in bands of kBandRows, each band by whichever thread takes it
// first (the caller and the threads `helper` lends), and the bands are joined
// into the one zlib stream a PNG holds: the bytes are the same whoever
// encoded which band.
inline constexpr std::uint32_t kBandRows = 64;
Result<std::vector<std::uint8_t>> encode_png(const platform::RgbaImage& image, const Helper& helper = {});

// PNG bytes -> standard Base64 text, as the page receives screenshots.
Result<std::string> encode_png_base64(const platform::RgbaImage& image, const Helper& helper = {});

}  // namespace ombrix::capture
