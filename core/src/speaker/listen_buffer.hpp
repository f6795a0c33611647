#pragma once
// Listen-mode chunking: the newest samples are gathered and, whenever a chunk
// interval of them has arrived, the newest chunk window is cut off as one
// chunk. Pure: the listen task feeds samples and sends what comes out.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace ombrix::speaker {

class ListenBuffer {
 public:
  // Lengths in samples. The buffer never holds more than twice the window.
  ListenBuffer(std::uint64_t interval, std::uint64_t window);

  struct Step {
    std::optional<std::uint64_t> progress_secs;  // a whole second of audio has arrived
    std::optional<std::vector<float>> chunk;     // a chunk was cut (possibly empty)
  };
  // Takes one sample; `sample_rate` counts the seconds.
  Step push(float sample, std::uint32_t sample_rate);
  // What is left when listening ends: the newest window, or none when empty.
  std::optional<std::vector<float>> remainder();

 private:
  std::vector<float> newest_window();

  std::uint64_t interval_;
  std::uint64_t window_;
  std::uint64_t limit_;  // twice the window, saturated
  std::deque<float> buffer_;
  std::uint64_t count_ = 0;
};

}  // namespace ombrix::speaker
