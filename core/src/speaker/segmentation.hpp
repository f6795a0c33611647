#pragma once
// Voice-activity segmentation: samples are cut into hops, each hop is gated
// and judged speech or quiet, and stretches of speech with a short lead-in
// become segments. Pure: the capture task feeds samples and acts on what
// comes out.
//
// A hop is speech when its RMS or its peak exceeds its threshold: the
// configured one, or a multiple of the steady noise beneath the sound when
// that is higher. In silence and in a quiet room the thresholds are the
// configured ones; a steady noise raises them to above itself within a few
// seconds. A segment that a noise opened before the thresholds had risen is
// judged again when it closes: only its hops that are still speech count.
#include <cstdint>
#include <span>
#include <vector>

#include "speaker/audio_state.hpp"
#include "speaker/noise_floor.hpp"

namespace ombrix::speaker {

struct SegmentEvent {
  enum class Kind {
    speech_start,  // a segment opened
    speech,        // a segment to send: `samples` are gated, not yet normalised
    discarded,     // a closed segment had too few speech hops
  };
  Kind kind;
  std::vector<float> samples{};
  bool forced = false;  // speech: flushed at the 30-second bound, untrimmed
};

inline constexpr std::uint64_t kSegmentLimitSecs = 30;
// The noise beneath the sound is the quietest hop of this many seconds.
inline constexpr double kNoiseWindowSecs = 2.0;
// Speech stands this far above the noise: hops of steady noise stay below
// these multiples of the noise's quietest hop (pink noise, the hardest case,
// reaches 3.2 for the RMS and 2.3 for the peak of 21-ms hops).
inline constexpr float kRmsOverNoise = 4.0f;
inline constexpr float kPeakOverNoise = 3.0f;

class SpeechSegmenter {
 public:
  // `config.hop_size` must be at least 1.
  SpeechSegmenter(const VadConfig& config, std::uint32_t sample_rate);

  // Takes samples in order; what they caused is appended to `out`.
  void push(std::span<const float> samples, std::vector<SegmentEvent>& out);
  // One sample; what it caused is in the returned span, valid until the next call.
  std::span<SegmentEvent> push(float sample) {
    out_.clear();
    push(std::span<const float>(&sample, 1), out_);
    return out_;
  }
  // The input ended: an open segment closes as after enough quiet.
  void finish(std::vector<SegmentEvent>& out) {
    if (speaking_) close_segment(out);
  }
  bool speaking() const { return speaking_; }

 private:
  struct Level {
    float rms, peak;
  };
  bool is_speech(Level level) const;
  void hop(std::vector<SegmentEvent>& out);
  void close_segment(std::vector<SegmentEvent>& out);
  void flush_segment(std::vector<SegmentEvent>& out);

  VadConfig config_;
  std::uint32_t rate_;
  std::uint64_t ring_limit_;     // hop_size × pre_speech_chunks, saturated
  std::uint64_t segment_limit_;  // 30 × sample rate
  std::uint64_t keep_;           // trailing silence kept: 150 ms
  NoiseFloor rms_floor_;
  NoiseFloor peak_floor_;

  std::vector<float> pending_;
  std::vector<float> ring_;  // oldest first; the live part starts at ring_start_
  std::size_t ring_start_ = 0;
  std::vector<float> segment_;
  bool speaking_ = false;
  std::vector<Level> speech_levels_;  // of the open segment's speech hops
  std::uint64_t quiet_hops_ = 0;
  std::vector<SegmentEvent> out_;
};

// Saturating arithmetic for buffer sizes.
inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace ombrix::speaker
