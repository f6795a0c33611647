#include "whisper/signal.hpp"

#include <cmath>

namespace ombrix::whisper {

std::vector<float> downmix_to_mono(std::vector<float> samples, std::size_t group) {
  if (group < 2) return samples;
  std::vector<float> out;
  out.reserve((samples.size() + group - 1) / group);
  for (std::size_t i = 0; i < samples.size(); i += group) {
    if (i + 1 < samples.size())
      out.push_back((samples[i] + samples[i + 1]) * 0.5f);
    else
      out.push_back(samples[i]);
  }
  return out;
}

std::uint64_t resampled_length(std::size_t count, std::uint32_t rate) {
  if (rate == kRecogniserRate) return count;
  const double ratio = static_cast<double>(rate) / static_cast<double>(kRecogniserRate);
  const double n = static_cast<double>(count) / ratio;
  return n >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(n);
}

std::vector<float> resample_to_16k(std::vector<float> samples, std::uint32_t rate) {
  if (rate == kRecogniserRate) return samples;
  const double ratio = static_cast<double>(rate) / static_cast<double>(kRecogniserRate);
  const std::uint64_t n = resampled_length(samples.size(), rate);
  std::vector<float> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto src = static_cast<std::uint64_t>(static_cast<double>(i) * ratio);
    out[i] = src < samples.size() ? samples[src] : 0.0f;
  }
  return out;
}

double rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s * s);
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace ombrix::whisper
