/*
 * Collects samples into hops and runs a two-state machine over them. While no segment is open,
 * quiet hops go to a bounded lead-in ring; the first speech hop moves that ring into a new
 * segment, which then takes the hops that follow until enough of them in a row are quiet. Closing
 * trims the trailing quiet or discards the segment, while the length bound sends it as it stands.
 * Results leave as events in the order they happened, so a start comes before its segment's
 * outcome.
 */
#include "speaker/segmentation.hpp"

#include <algorithm>
#include <cmath>

#include "speaker/clip_encoding.hpp"

namespace ombrix::speaker {
namespace {

// Buffers are reserved up to this many samples; larger ones grow as they fill.
constexpr std::uint64_t kReserveCap = std::uint64_t{1} << 20;

std::size_t reserve_size(std::uint64_t n) { return static_cast<std::size_t>(std::min(n, kReserveCap)); }

// Hops in the noise window: at least eight, so that a hop of speech is never
// measured against itself alone, however long the hops.
std::uint64_t noise_window(std::uint64_t hop_size, std::uint32_t rate) {
  // With 1024-sample hops at 48000 Hz, 2.0 × 48000 / 1024 is 93.75, so the window is 94 hops. A
  // hop size of 0 is taken as 1 to avoid dividing by zero.
  const double hops = std::ceil(kNoiseWindowSecs * rate / static_cast<double>(std::max<std::uint64_t>(hop_size, 1)));
  return std::max<std::uint64_t>(8, static_cast<std::uint64_t>(hops));
}

}  // namespace

SpeechSegmenter::SpeechSegmenter(const VadConfig& config, std::uint32_t sample_rate)
    : config_(config),
      rate_(sample_rate),
      ring_limit_(saturating_mul(config.hop_size, config.pre_speech_chunks)),
      segment_limit_(kSegmentLimitSecs * sample_rate),
      keep_(std::uint64_t{sample_rate} * 15 / 100),
      rms_floor_(noise_window(config.hop_size, sample_rate)),
      peak_floor_(noise_window(config.hop_size, sample_rate)) {
  pending_.reserve(reserve_size(config.hop_size));
  ring_.reserve(reserve_size(ring_limit_));
}

void SpeechSegmenter::push(std::span<const float> samples, std::vector<SegmentEvent>& out) {
  // A remainder shorter than a hop stays in pending_ for the next call, so the caller's block
  // sizes don't move the hop boundaries.
  while (!samples.empty()) {
    const std::uint64_t missing = config_.hop_size - pending_.size();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(missing, samples.size()));
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    samples = samples.subspan(n);
    if (pending_.size() >= config_.hop_size) hop(out);
  }
}

void SpeechSegmenter::hop(std::vector<SegmentEvent>& out) {
  soft_noise_gate_in_place(pending_, config_.noise_gate_threshold);
  float sum = 0.0f;
  float peak = 0.0f;
  for (float x : pending_) {
    sum += x * x;
    const float a = std::fabs(x);
    if (a > peak) peak = a;
  }
  const Level level{std::sqrt(sum / static_cast<float>(pending_.size())), peak};
  // The floors take this hop before it is judged. As they are minima, a loud hop can't lift them
  // while a quieter part is still in the window.
  rms_floor_.add(level.rms);
  peak_floor_.add(level.peak);
  const bool speech = is_speech(level);

  if (!speech && !speaking_) {
    ring_.insert(ring_.end(), pending_.begin(), pending_.end());
    const std::size_t live = ring_.size() - ring_start_;
    if (live > ring_limit_) ring_start_ += live - static_cast<std::size_t>(ring_limit_);
    // Dropped samples are erased only once they are at least as many as the live ones, which
    // spares moving the ring's contents on every hop.
    if (ring_start_ > 0 && ring_start_ >= ring_.size() - ring_start_) {
      ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(ring_start_));
      ring_start_ = 0;
    }
  } else if (speech) {
    if (!speaking_) {
      speaking_ = true;
      speech_levels_.clear();
      segment_.insert(segment_.end(), ring_.begin() + static_cast<std::ptrdiff_t>(ring_start_), ring_.end());
      ring_.clear();
      ring_start_ = 0;
      out.push_back({SegmentEvent::Kind::speech_start, {}});
    }
    speech_levels_.push_back(level);
    segment_.insert(segment_.end(), pending_.begin(), pending_.end());
    quiet_hops_ = 0;
    // The length is tested on speech hops only; a quiet stretch is ended by silence_chunks
    // instead.
    if (segment_.size() > segment_limit_) flush_segment(out);
  } else {
    ++quiet_hops_;
    segment_.insert(segment_.end(), pending_.begin(), pending_.end());
    if (quiet_hops_ >= config_.silence_chunks) close_segment(out);
  }
  pending_.clear();
}

bool SpeechSegmenter::is_speech(Level level) const {
  return level.rms > std::max(config_.sensitivity_rms, kRmsOverNoise * rms_floor_.level()) ||
         level.peak > std::max(config_.peak_threshold, kPeakOverNoise * peak_floor_.level());
}

void SpeechSegmenter::flush_segment(std::vector<SegmentEvent>& out) {
  out.push_back({SegmentEvent::Kind::speech, std::move(segment_), true});
  // A moved-from vector has no specified content, so an empty one replaces it before the next
  // segment.
  segment_ = {};
  speaking_ = false;
  speech_levels_.clear();
}

void SpeechSegmenter::close_segment(std::vector<SegmentEvent>& out) {
  // Judged against the noise as it is known now: a noise that set in with the
  // segment has raised the thresholds above its own hops since.
  const auto still_speech =
      static_cast<std::uint64_t>(std::ranges::count_if(speech_levels_, [&](Level l) { return is_speech(l); }));
  if (still_speech >= config_.min_speech_chunks && !segment_.empty()) {
    // At 48000 Hz keep_ is 7200 samples: 20 quiet hops of 1024 make 20480 samples, of which 13280
    // are cut.
    const std::uint64_t trailing = saturating_mul(quiet_hops_, config_.hop_size);
    const std::uint64_t cut = trailing > keep_ ? trailing - keep_ : 0;
    if (segment_.size() > cut) segment_.resize(segment_.size() - static_cast<std::size_t>(cut));
    out.push_back({SegmentEvent::Kind::speech, std::move(segment_), false});
  } else {
    out.push_back({SegmentEvent::Kind::discarded, {}});
  }
  segment_ = {};
  speaking_ = false;
  speech_levels_.clear();
  quiet_hops_ = 0;
}

}  // namespace ombrix::speaker
