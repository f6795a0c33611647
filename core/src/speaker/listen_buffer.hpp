#pragma once
// Listen-mode chunking: the newest samples are gathered and, whenever a chunk
// interval of them has arrived, a chunk is cut off: the newest chunk window of
// them. The cut falls at the quietest point of the interval's last stretch
// (`QuietCut`), so that no word is split between two chunks; the samples after
// it begin the next chunk, so consecutive chunks hold every sample once. Pure:
// the listen task feeds samples and sends what comes out.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace ombrix::speaker {

// Where a chunk may end: within the last `span` samples before the interval
// is reached, at the point whose surrounding `frame` samples have the least
// power (the latest of equals). A span of 0 cuts exactly at the interval.
struct QuietCut {
  std::uint64_t span = 0;
  std::uint64_t frame = 1;
};
// The listen task's: the interval's last second (at most half the interval), 20-ms frames.
QuietCut listen_quiet_cut(std::uint64_t interval, std::uint32_t sample_rate);

class ListenBuffer {
 public:
  // Lengths in samples. The buffer never holds more than twice the window.
  ListenBuffer(std::uint64_t interval, std::uint64_t window, QuietCut cut = {});

  struct Step {
    std::optional<std::uint64_t> progress_secs;  // a whole second of audio has arrived
    std::optional<std::vector<float>> chunk;     // a chunk was cut (possibly empty)
  };
  // Takes one sample; `sample_rate` counts the seconds.
  Step push(float sample, std::uint32_t sample_rate);
  // What is left when listening ends: the newest window, or none when empty.
  std::optional<std::vector<float>> remainder();

 private:
  std::size_t cut_point() const;
  std::vector<float> newest_window(std::size_t end);

  std::uint64_t interval_;
  std::uint64_t window_;
  std::uint64_t limit_;  // twice the window, saturated
  QuietCut cut_;
  std::deque<float> buffer_;
  std::uint64_t count_ = 0;
};

}  // namespace ombrix::speaker
