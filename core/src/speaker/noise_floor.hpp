#pragma once
// The level of the steady noise beneath the sound: the lowest hop level of the
// last few seconds ("minimum statistics"). It falls with the first quieter hop
// and rises only once a whole window has stayed louder, so speech, which keeps
// dropping back to the noise between words, leaves it at the noise, while a
// steady noise lifts it to its own level within a window. Before a window has
// passed, the time before the capture counts as silence.
#include <array>
#include <cstdint>

namespace ombrix::speaker {

class NoiseFloor {
 public:
  // `window`: hops, at least 1.
  explicit NoiseFloor(std::uint64_t window);
  void add(float level);
  float level() const;

 private:
  // The window is kept as the minima of up to eight parts: the current one
  // and those before it. 0: silence before the start.
  static constexpr std::size_t kMaxParts = 8;
  std::size_t parts_;
  std::uint64_t part_length_;
  std::array<float, kMaxParts> minima_{};
  std::size_t current_ = 0;
  std::uint64_t in_current_ = 0;
};

}  // namespace ombrix::speaker
