#pragma once
// The signal steps between a clip's samples and the recogniser: two-channel
// mix-down, nearest-earlier resampling to 16 kHz and the loudness figure.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ombrix::whisper {

inline constexpr std::uint32_t kRecogniserRate = 16000;

// One value per group of `group` samples: the mean of a pair, a shorter last group as is.
std::vector<float> downmix_to_mono(std::vector<float> samples, std::size_t group);

// Sample i of the answer is old sample floor(i * rate / 16000) (0.0 past the end);
// the list itself when the rate is 16000 already.
std::vector<float> resample_to_16k(std::vector<float> samples, std::uint32_t rate);

// How many samples resample_to_16k makes of `count` at `rate`.
std::uint64_t resampled_length(std::size_t count, std::uint32_t rate);

// Root mean square: squares in single precision, summed in double precision, in order.
double rms(const std::vector<float>& samples);

}  // namespace ombrix::whisper
