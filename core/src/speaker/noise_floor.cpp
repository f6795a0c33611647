#include "speaker/noise_floor.hpp"

#include <algorithm>
#include <limits>

namespace ombrix::speaker {

NoiseFloor::NoiseFloor(std::uint64_t window)
    : part_length_(std::max<std::uint64_t>(1, (window + kParts - 1) / kParts)),
      current_(std::numeric_limits<float>::infinity()) {}

void NoiseFloor::add(float level) {
  current_ = std::min(current_, level);
  if (++in_current_ < part_length_) return;
  done_[next_] = current_;
  next_ = (next_ + 1) % done_.size();
  current_ = std::numeric_limits<float>::infinity();
  in_current_ = 0;
}

float NoiseFloor::level() const { return std::min(current_, *std::ranges::min_element(done_)); }

}  // namespace ombrix::speaker
