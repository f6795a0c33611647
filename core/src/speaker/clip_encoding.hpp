#pragma once
// Speech clips: the soft noise gate, loudness normalisation and the mono
// 16-bit PCM WAV file in standard Base64 that carries every clip to the page.
// Pure functions; single-precision arithmetic in sample order throughout.
#include <cmath>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ombrix::speaker {

inline constexpr std::uint32_t kMinSampleRate = 8000;
inline constexpr std::uint32_t kMaxSampleRate = 96000;
// The most samples one clip can hold: both size fields of the file are 32 bits.
inline constexpr std::uint64_t kMaxClipSamples = (0xFFFFFFFFull - 36) / 2;

inline bool sample_rate_supported(std::uint32_t rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }
// "Invalid sample rate: {}. Expected 8000-96000 Hz"
std::string invalid_sample_rate(std::uint32_t rate);

// Samples whose magnitude lies below `threshold` are scaled by
// (|x| / threshold)^e, e the 32-bit value nearest 1/3; the rest pass unchanged.
inline float soft_noise_gate_sample(float x, float threshold) {
  constexpr float kGateExponent = 0.33333334f;
  const float a = std::fabs(x);
  if (!(a < threshold) || x == 0.0f) return x;  // 0 × 0^e: no power function needed
  return x * std::pow(a / threshold, kGateExponent);
}
std::vector<float> soft_noise_gate(std::span<const float> samples, float threshold);
// In place, for buffers the caller owns.
void soft_noise_gate_in_place(std::span<float> samples, float threshold);

// Scales to the RMS `target` (gain at most 10; near-silence untouched) and
// bends values beyond full scale back below it.
std::vector<float> normalize_audio(std::span<const float> samples, float target);
void normalize_audio_in_place(std::span<float> samples, float target);

// The clip: a RIFF/WAVE file (mono, 16-bit PCM at `sample_rate`) as padded
// standard Base64; or "Invalid sample rate: …", "Empty audio buffer".
Result<std::string> samples_to_wav_base64(std::span<const float> samples, std::uint32_t sample_rate);

// Normalisation to the RMS 0.1 and encoding, the last steps of every sent
// clip (its samples have been through the gate already).
inline constexpr float kClipTargetRms = 0.1f;
Result<std::string> encode_clip(std::vector<float> gated, std::uint32_t sample_rate);

}  // namespace ombrix::speaker
