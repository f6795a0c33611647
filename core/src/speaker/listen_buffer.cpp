#include "speaker/listen_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "speaker/segmentation.hpp"

namespace ombrix::speaker {

QuietCut listen_quiet_cut(std::uint64_t interval, std::uint32_t sample_rate) {
  return {std::min<std::uint64_t>(sample_rate, interval / 2), std::max<std::uint64_t>(1, sample_rate / 50)};
}

ListenBuffer::ListenBuffer(std::uint64_t interval, std::uint64_t window, QuietCut cut)
    : interval_(interval), window_(window), limit_(saturating_mul(window, 2)), cut_(cut) {}

ListenBuffer::Step ListenBuffer::push(float sample, std::uint32_t sample_rate) {
  Step step;
  buffer_.push_back(sample);
  ++count_;
  if (buffer_.size() > limit_) buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(limit_));
  if (sample_rate != 0 && count_ % sample_rate == 0) step.progress_secs = count_ / sample_rate;
  if (buffer_.size() >= interval_) {
    const std::size_t end = cut_point();
    step.chunk = newest_window(end);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return step;
}

std::optional<std::vector<float>> ListenBuffer::remainder() {
  if (buffer_.empty()) return std::nullopt;
  auto chunk = newest_window(buffer_.size());
  buffer_.clear();
  return chunk;
}

std::size_t ListenBuffer::cut_point() const {
  const std::size_t n = buffer_.size();
  const auto span = static_cast<std::size_t>(std::min<std::uint64_t>(cut_.span, n));
  if (span == 0) return n;
  const std::size_t from = n - span;
  const std::size_t half = static_cast<std::size_t>(std::clamp<std::uint64_t>(cut_.frame, 2, span)) / 2;
  const std::size_t step = std::max<std::size_t>(1, half / 2);
  // energy[i]: the sum of squares of the stretch's first i samples.
  std::vector<double> energy(span + 1, 0.0);
  for (std::size_t i = 0; i < span; ++i) {
    const double x = buffer_[from + i];
    energy[i + 1] = energy[i] + x * x;
  }
  // Points from the interval's end back to the stretch's start, each judged
  // by the mean power of the frame around it (what of it has arrived); the
  // latest of equals wins, so silence is cut at the interval itself.
  std::size_t best = span;
  double least = std::numeric_limits<double>::infinity();
  for (std::size_t at = span;; at -= step) {
    const std::size_t lo = at > half ? at - half : 0;
    const std::size_t hi = std::min(span, at + half);
    const double power = (energy[hi] - energy[lo]) / static_cast<double>(hi - lo);
    if (power < least) {
      least = power;
      best = at;
    }
    if (at < step) break;
  }
  return from + best;
}

std::vector<float> ListenBuffer::newest_window(std::size_t end) {
  const auto n = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(end, window_));
  const auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end);
  return std::vector<float>(last - n, last);
}

}  // namespace ombrix::speaker
