/*
 * Brings a clip's samples into the form the recogniser takes: finite values from -1 to 1, one
 * channel, 16 kHz. resample_to_16k allocates whatever resampled_length answers, without a limit of
 * its own, so check_clip_bounds has to run before it on the same count and rate.
 */
#include "whisper/signal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/result.hpp"

namespace ombrix::whisper {

Result<> bound_samples(std::vector<float>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    float& s = samples[i];
    // Tested before the clamp, which would let a NaN through and turn infinity into 1. On refusal
    // the earlier samples are already clamped.
    if (!std::isfinite(s)) return std::unexpected(fmt::format("sample {} is not a finite number", i));
    s = std::clamp(s, -1.0f, 1.0f);
  }
  return {};
}

std::vector<float> downmix_to_mono(std::vector<float> samples, std::size_t channels) {
  if (channels < 2) return samples;
  std::vector<float> out;
  // Rounded up for a short last frame: 5 samples in 2 channels make (5 + 1) / 2 = 3 values.
  out.reserve((samples.size() + channels - 1) / channels);
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    const std::size_t n = std::min(channels, samples.size() - i);
    float sum = 0.0f;
    for (std::size_t c = 0; c < n; ++c) sum += samples[i + c];
    out.push_back(sum / static_cast<float>(n));
  }
  return out;
}

std::uint64_t resampled_length(std::size_t count, std::uint32_t rate) {
  if (rate == kRecogniserRate) return count;
  const double ratio = static_cast<double>(rate) / static_cast<double>(kRecogniserRate);
  const double n = static_cast<double>(count) / ratio;
  // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such lengths stop at
  // the largest value. Otherwise the fraction is dropped: 100 samples at 48000 Hz give 33.
  return n >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(n);
}

Result<> check_clip_bounds(std::size_t count, std::uint32_t rate) {
  // Comes first because a rate of 0 would make the ratio in resampled_length zero.
  if (rate < kLowestClipRate)
    return std::unexpected(fmt::format("sample rate {} Hz is below {} Hz", rate, kLowestClipRate));
  const std::uint64_t n = resampled_length(count, rate);
  if (n > kMostRecogniserSamples)
    return std::unexpected(fmt::format("clip too long: {} samples at {} Hz, at most {} ({} minutes)", n,
                                       kRecogniserRate, kMostRecogniserSamples,
                                       kMostRecogniserSamples / (60 * kRecogniserRate)));
  return {};
}

std::vector<float> resample_to_16k(std::vector<float> samples, std::uint32_t rate) {
  if (rate == kRecogniserRate) return samples;
  const double ratio = static_cast<double>(rate) / static_cast<double>(kRecogniserRate);
  const std::uint64_t n = resampled_length(samples.size(), rate);
  std::vector<float> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // At 48000 Hz the ratio is 3 and the answer takes samples 0, 3, 6; at 8000 Hz it is 0.5 and
    // each sample appears twice.
    const auto src = static_cast<std::uint64_t>(static_cast<double>(i) * ratio);
    out[i] = src < samples.size() ? samples[src] : 0.0f;
  }
  return out;
}

double rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s * s);
  // An empty list gives 0/0, a NaN, so callers need a length test of their own.
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace ombrix::whisper
