#pragma once
// WAV files built byte by byte for tests, including malformed ones.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::test {

struct WavSpec {
  std::uint16_t format = 1;  // 1 PCM, 3 IEEE float
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
  bool extensible = false;                   // the format in a WAVE_FORMAT_EXTENSIBLE chunk
  std::optional<std::uint32_t> data_size{};  // the data chunk's declared length; default: the bytes given
};

// "RIFF"/"WAVE", a format chunk by `spec`, then a data chunk holding `samples` (raw bytes).
std::string wav_file(const WavSpec& spec, const std::string& samples);

// Raw little-endian sample bytes.
std::string pcm16(std::size_t count, std::int16_t value);
std::string pcm16(const std::vector<std::int16_t>& values);
std::string float32(std::size_t count, float value);

// A loud 16-bit 440 Hz tone.
std::string tone16(std::size_t count, std::uint32_t rate);

std::string base64(const std::string& bytes);

}  // namespace ombrix::test
