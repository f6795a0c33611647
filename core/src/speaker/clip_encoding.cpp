#include "speaker/clip_encoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/base64.hpp"
#include "base/log.hpp"

namespace ombrix::speaker {
namespace {

constexpr std::string_view kTag = "ombrix_lib::speaker::commands";
constexpr float kGateExponent = 0.33333334f;
constexpr float kSilenceRms = 0.001f;
constexpr float kMaxGain = 10.0f;

float gated(float x, float threshold) {
  const float a = std::fabs(x);
  if (!(a < threshold)) return x;
  if (x == 0.0f) return x;  // 0 × 0^e: the power function is not needed
  return x * std::pow(a / threshold, kGateExponent);
}

float rms_of(std::span<const float> samples) {
  float sum = 0.0f;
  for (float x : samples) sum += x * x;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

void put_u16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put_u32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::int16_t pcm16(float x) {
  const float clamped = x != x ? 0.0f : std::clamp(x, -1.0f, 1.0f);  // not a number: 0
  return static_cast<std::int16_t>(clamped * 32767.0f);
}

}  // namespace

std::string invalid_sample_rate(std::uint32_t rate) {
  return fmt::format("Invalid sample rate: {}. Expected 8000-96000 Hz", rate);
}

void soft_noise_gate_in_place(std::span<float> samples, float threshold) {
  if (!(threshold > 0.0f)) return;
  for (float& x : samples) x = gated(x, threshold);
}

std::vector<float> soft_noise_gate(std::span<const float> samples, float threshold) {
  std::vector<float> out(samples.begin(), samples.end());
  soft_noise_gate_in_place(out, threshold);
  return out;
}

void normalize_audio_in_place(std::span<float> samples, float target) {
  if (samples.empty()) return;
  const float rms = rms_of(samples);
  if (rms < kSilenceRms) return;
  float gain = target / rms;
  if (std::isnan(gain) || gain > kMaxGain) gain = kMaxGain;
  for (float& x : samples) {
    float y = x * gain;
    if (std::fabs(y) > 1.0f) y = std::copysign(1.0f - std::exp(-std::fabs(y)), y);
    x = y;
  }
}

std::vector<float> normalize_audio(std::span<const float> samples, float target) {
  std::vector<float> out(samples.begin(), samples.end());
  normalize_audio_in_place(out, target);
  return out;
}

std::expected<std::string, std::string> samples_to_wav_base64(std::span<const float> samples,
                                                              std::uint32_t sample_rate) {
  if (!sample_rate_supported(sample_rate)) {
    log::error(kTag, "Invalid sample rate: {}", sample_rate);
    return std::unexpected(invalid_sample_rate(sample_rate));
  }
  if (samples.empty()) return std::unexpected(std::string("Empty audio buffer"));
  if (samples.size() > kMaxClipSamples) return std::unexpected(std::string("Audio too long for a WAV file"));

  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<unsigned char> file(44 + std::size_t{data_size});
  unsigned char* h = file.data();
  std::copy_n("RIFF", 4, h);
  put_u32(h + 4, 36 + data_size);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);
  put_u16(h + 22, 1);
  put_u32(h + 24, sample_rate);
  put_u32(h + 28, sample_rate * 2);
  put_u16(h + 32, 2);
  put_u16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  put_u32(h + 40, data_size);
  // Converted a block at a time: a loop the compiler can vectorise, then little-endian bytes.
  static_assert(std::endian::native == std::endian::little);
  unsigned char* p = h + 44;
  std::int16_t block[1024];
  for (std::size_t at = 0; at < samples.size(); at += std::size(block)) {
    const std::size_t n = std::min(std::size(block), samples.size() - at);
    for (std::size_t i = 0; i < n; ++i) block[i] = pcm16(samples[at + i]);
    std::memcpy(p, block, n * 2);
    p += n * 2;
  }
  return base64_encode(file);
}

std::expected<std::string, std::string> encode_clip(std::vector<float> gated_samples, std::uint32_t sample_rate) {
  normalize_audio_in_place(gated_samples, kClipTargetRms);
  return samples_to_wav_base64(gated_samples, sample_rate);
}

}  // namespace ombrix::speaker
