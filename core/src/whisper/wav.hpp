#pragma once
// Reading a RIFF/WAVE clip: integer PCM or IEEE float samples, given directly
// or in the WAVE_FORMAT_EXTENSIBLE form, with the data chunk after the format
// chunk. Failures are the reader's reasons ("no RIFF tag found", ...).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ombrix::whisper {

enum class SampleFormat { integer, floating };

struct WavClip {
  SampleFormat format = SampleFormat::integer;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t bits_per_sample = 0;    // significant bits
  std::uint16_t bytes_per_sample = 0;   // container size
  std::uint32_t declared_samples = 0;   // sample values the data chunk declares (all channels)
  std::span<const unsigned char> data;  // what of the data chunk is present; may be shorter than declared
};

Result<WavClip> read_wav(std::span<const unsigned char> bytes);

// Integer clips: 16-bit values as stored and 8-bit values less 128, each over
// 32767; other widths yield nothing. Samples missing from the end are skipped.
std::vector<float> collect_int16_samples(const WavClip& clip);
// Float clips: 32-bit values as stored; other widths yield nothing.
std::vector<float> collect_float_samples(const WavClip& clip);

}  // namespace ombrix::whisper
