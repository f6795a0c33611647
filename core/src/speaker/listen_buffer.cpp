#include "speaker/listen_buffer.hpp"

#include <algorithm>

#include "speaker/segmentation.hpp"

namespace ombrix::speaker {

ListenBuffer::ListenBuffer(std::uint64_t interval, std::uint64_t window)
    : interval_(interval), window_(window), limit_(saturating_mul(window, 2)) {}

ListenBuffer::Step ListenBuffer::push(float sample, std::uint32_t sample_rate) {
  Step step;
  buffer_.push_back(sample);
  ++count_;
  if (buffer_.size() > limit_) buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(limit_));
  if (sample_rate != 0 && count_ % sample_rate == 0) step.progress_secs = count_ / sample_rate;
  if (buffer_.size() >= interval_) {
    step.chunk = newest_window();
    buffer_.clear();
  }
  return step;
}

std::optional<std::vector<float>> ListenBuffer::remainder() {
  if (buffer_.empty()) return std::nullopt;
  auto chunk = newest_window();
  buffer_.clear();
  return chunk;
}

std::vector<float> ListenBuffer::newest_window() {
  const auto n = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(buffer_.size(), window_));
  return std::vector<float>(buffer_.end() - n, buffer_.end());
}

}  // namespace ombrix::speaker
