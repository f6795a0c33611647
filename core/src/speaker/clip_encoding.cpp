/*
 * Prepares recorded samples for the page: a soft noise gate, a loudness adjustment, and a mono
 * 16-bit WAV file returned as Base64 text. encode_clip joins the last two and expects samples that
 * were gated already, because the gain would lift leftover noise as well. The functions ending in
 * _in_place do the work, and their namesakes copy the input first.
 */
#include "speaker/clip_encoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/base64.hpp"
#include "base/log.hpp"
#include "base/result.hpp"

namespace ombrix::speaker {
namespace {

constexpr std::string_view kTag = "ombrix_lib::speaker::commands";
constexpr float kSilenceRms = 0.001f;
constexpr float kMaxGain = 10.0f;

// `samples` must not be empty, as the sum is divided by its size; normalize_audio_in_place returns
// before that.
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
  // The cast truncates toward zero: 1.0 gives 32767, 0.5 gives 16383 and -1.0 gives -32767.
  // Not-a-number is replaced first because converting it to an integer is undefined.
  const float clamped = x != x ? 0.0f : std::clamp(x, -1.0f, 1.0f);  // not a number: 0
  return static_cast<std::int16_t>(clamped * 32767.0f);
}

}  // namespace

std::string invalid_sample_rate(std::uint32_t rate) {
  return fmt::format("Invalid sample rate: {}. Expected 8000-96000 Hz", rate);
}

void soft_noise_gate_in_place(std::span<float> samples, float threshold) {
  // Written as a negation so that a threshold that is not a number also leaves the samples alone.
  if (!(threshold > 0.0f)) return;
  for (float& x : samples) x = soft_noise_gate_sample(x, threshold);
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
  // With a target of 0.1, an rms of 0.05 gives a gain of 2, while 0.005 would give 20 and is held
  // to 10.
  if (std::isnan(gain) || gain > kMaxGain) gain = kMaxGain;
  bool beyond_full_scale = false;
  for (float& x : samples) {
    x *= gain;
    beyond_full_scale |= std::fabs(x) > 1.0f;
  }
  if (!beyond_full_scale) return;
  for (float& x : samples)
    if (std::fabs(x) > 1.0f) x = std::copysign(1.0f - std::exp(-std::fabs(x)), x);
}

std::vector<float> normalize_audio(std::span<const float> samples, float target) {
  std::vector<float> out(samples.begin(), samples.end());
  normalize_audio_in_place(out, target);
  return out;
}

Result<std::string> samples_to_wav_base64(std::span<const float> samples, std::uint32_t sample_rate) {
  if (!sample_rate_supported(sample_rate)) {
    log::error(kTag, "Invalid sample rate: {}", sample_rate);
    return std::unexpected(invalid_sample_rate(sample_rate));
  }
  if (samples.empty()) return std::unexpected(std::string("Empty audio buffer"));
  if (samples.size() > kMaxClipSamples) return std::unexpected(std::string("Audio too long for a WAV file"));

  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  // The file goes through a small staging buffer straight into its Base64
  // text: whole multiples of three bytes at a time, the rest at the end.
  unsigned char stage[6144];
  unsigned char* h = stage;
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
  std::size_t staged = 44;

  std::string text;
  // Four characters for each started group of three bytes: one sample makes a 46-byte file and 64
  // characters.
  text.reserve((44 + std::size_t{data_size} + 2) / 3 * 4);
  // The samples are copied as they lie in memory, and WAV stores the low byte first.
  static_assert(std::endian::native == std::endian::little);
  std::int16_t block[1024];
  for (std::size_t at = 0; at < samples.size();) {
    // The staging buffer's size and fill are even: samples fill it exactly.
    const std::size_t n = std::min({std::size(block), samples.size() - at, (sizeof stage - staged) / 2});
    for (std::size_t i = 0; i < n; ++i) block[i] = pcm16(samples[at + i]);
    std::memcpy(stage + staged, block, n * 2);
    staged += n * 2;
    at += n;
    // 6144 is a multiple of three, so a full buffer encodes without padding in the middle of the
    // text. Beside the header the first fill holds 3050 samples; later ones hold 3072.
    if (staged == sizeof stage) {
      base64_append(stage, text);
      staged = 0;
    }
  }
  base64_append(std::span(stage, staged), text);
  return text;
}

Result<std::string> encode_clip(std::vector<float> gated_samples, std::uint32_t sample_rate) {
  normalize_audio_in_place(gated_samples, kClipTargetRms);
  return samples_to_wav_base64(gated_samples, sample_rate);
}

}  // namespace ombrix::speaker
