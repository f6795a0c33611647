#pragma once
// How detection fares over steady noise, on real sound: eight espeak-ng
// sentences (about -21 dBFS) three seconds apart, over -30 dBFS pink noise
// and over silence, and the noise alone for a minute, each fed through the
// segmenter in 20-ms packets as the capture delivers them. Positions are in
// samples of the fed stream, so the figures do not depend on the machine.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "speaker/audio_state.hpp"

namespace ombrix::test {

inline constexpr double kSpeechDbfs = -21.0;
inline constexpr double kNoiseDbfs = -30.0;
inline constexpr double kNoiseAloneSecs = 60.0;
inline constexpr double kSentenceGapSecs = 3.0;
inline constexpr double kEndDelayGoalSecs = 1.5;
inline constexpr std::size_t kSentences = 8;

struct DetectionRun {
  std::vector<std::uint64_t> clip_at;  // the position at which each speech clip came out
  std::vector<std::size_t> clip_lengths;
  std::size_t discarded = 0;
};
DetectionRun run_detection(const speaker::VadConfig& config, std::uint32_t rate, std::span<const float> audio);

struct SentenceFigures {
  std::size_t clips = 0;
  // For each sentence: the seconds from its end to the first clip that came
  // out before the next sentence began; negative when none did.
  std::vector<double> end_delays;
  // For each sentence: that clip's length less the sentence's, in seconds (0 when none came).
  std::vector<double> extra_secs;
  std::size_t on_time = 0;  // sentences with a clip within kEndDelayGoalSecs
  double worst_delay = 0.0;
};

struct NoiseFigures {
  std::size_t noise_alone_clips = 0;
  std::size_t noise_alone_discarded = 0;
  SentenceFigures over_noise;
  SentenceFigures in_silence;
};

Result<NoiseFigures> detection_over_noise(const speaker::VadConfig& config, std::uint32_t rate,
                                          const std::filesystem::path& dir, double noise_dbfs = kNoiseDbfs);

}  // namespace ombrix::test
