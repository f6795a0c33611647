#pragma once
// Reads a speech clip back: Base64 → the WAV header fields and the samples.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ombrix::test {

struct WavClip {
  std::size_t file_size = 0;
  std::uint32_t riff_size = 0, fmt_size = 0, sample_rate = 0, byte_rate = 0, data_size = 0;
  std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
  std::vector<std::int16_t> samples;
  std::vector<float> as_floats() const;  // each sample / 32767
};

// None when the text is no Base64 or the file is no RIFF/WAVE with "fmt " and "data".
std::optional<WavClip> read_clip(std::string_view base64);

}  // namespace ombrix::test
