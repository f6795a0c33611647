/*
 * Keeps only the lowest level of each part of the window, so the floor comes from at most eight
 * numbers.
 */
#include "speaker/noise_floor.hpp"

#include <algorithm>

namespace ombrix::speaker {

// The part length is rounded up: 94 hops give eight parts of 12.
NoiseFloor::NoiseFloor(std::uint64_t window)
    : parts_(static_cast<std::size_t>(std::clamp<std::uint64_t>(window, 1, kMaxParts))),
      part_length_((std::max<std::uint64_t>(window, 1) + parts_ - 1) / parts_) {}

void NoiseFloor::add(float level) {
  if (in_current_ == part_length_) {
    // Reuses the oldest part, whose minimum then stops counting.
    current_ = (current_ + 1) % parts_;
    in_current_ = 0;
  }
  minima_[current_] = in_current_ == 0 ? level : std::min(minima_[current_], level);
  ++in_current_;
}

float NoiseFloor::level() const {
  return *std::min_element(minima_.begin(), minima_.begin() + static_cast<std::ptrdiff_t>(parts_));
}

}  // namespace ombrix::speaker
