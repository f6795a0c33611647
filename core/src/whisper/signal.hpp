#pragma once
// The signal steps between a clip's samples and the recogniser: checking and
// clamping sample values, mixing every channel down to one, nearest-earlier
// resampling to 16 kHz (within bounds on the rate and the length) and the
// loudness figure.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ombrix::whisper {

inline constexpr std::uint32_t kRecogniserRate = 16000;
// Below this a clip would grow more than twofold when resampled.
inline constexpr std::uint32_t kLowestClipRate = 8000;
// Ten minutes at 16 kHz: the longest clip the recogniser is given.
inline constexpr std::uint64_t kMostRecogniserSamples = std::uint64_t{10} * 60 * kRecogniserRate;

// Refuses a sample that is not a finite number (the reason names its index);
// clamps the others to -1..1 in place.
Result<> bound_samples(std::vector<float>& samples);

// One value per frame of `channels` interleaved samples: the mean of the
// frame's samples; a shorter last frame gives the mean of those present.
std::vector<float> downmix_to_mono(std::vector<float> samples, std::size_t channels);

// Sample i of the answer is old sample floor(i * rate / 16000) (0.0 past the end);
// the list itself when the rate is 16000 already.
std::vector<float> resample_to_16k(std::vector<float> samples, std::uint32_t rate);

// How many samples resample_to_16k makes of `count` at `rate`.
std::uint64_t resampled_length(std::size_t count, std::uint32_t rate);

// The reason when `count` mono samples at `rate` are not a clip the recogniser
// takes: a rate below kLowestClipRate, or more than kMostRecogniserSamples once resampled.
Result<> check_clip_bounds(std::size_t count, std::uint32_t rate);

// Root mean square: squares in single precision, summed in double precision, in order.
double rms(const std::vector<float>& samples);

}  // namespace ombrix::whisper
