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
  static constexpr std::size_t kParts = 8;
  std::uint64_t part_length_;
  std::array<float, kParts - 1> done_{};  // the minima of the last complete parts; 0: silence before the start
  std::size_t next_ = 0;                  // the entry of done_ the current part replaces
  float current_;
  std::uint64_t in_current_ = 0;
};

}  // namespace ombrix::speaker
