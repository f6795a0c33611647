// Detection over steady noise, on real sound (espeak-ng and sox, made in a
// scratch folder): the figures beside their goals. Not a timing: the positions
// are counted in samples of the fed stream, so every machine prints the same.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "speaker/audio_state.hpp"
#include "support/detection_over_noise.hpp"
#include "support/scratch_dir.hpp"

using namespace ombrix;

namespace {

std::string delays(const test::SentenceFigures& f) {
  std::string out;
  for (double d : f.end_delays) out += d < 0.0 ? " none" : fmt::format(" {:.2f}", d);
  return out;
}

std::string extras(const test::SentenceFigures& f) {
  std::string out;
  for (double d : f.extra_secs) out += fmt::format(" {:.2f}", d);
  return out;
}

std::string summary(const test::SentenceFigures& f) {
  std::vector<double> found;
  for (double d : f.end_delays)
    if (d >= 0.0) found.push_back(d);
  std::ranges::sort(found);
  if (found.empty()) return "no sentence followed by a clip";
  return fmt::format("end-to-clip min {:.2f} s, median {:.2f} s, max {:.2f} s", found.front(), found[found.size() / 2],
                     found.back());
}

}  // namespace

int main() {
  test::ScratchDir dir;
  for (std::uint32_t rate : {48000u, 44100u}) {
    auto figures = test::detection_over_noise(speaker::VadConfig{}, rate, dir.path());
    if (!figures) {
      std::fprintf(stderr, "detection over noise: %s\n", figures.error().c_str());
      return 1;
    }
    const auto& f = *figures;
    fmt::print("detection at {} Hz, default settings, speech {} dBFS, pink noise {} dBFS\n", rate, test::kSpeechDbfs,
               test::kNoiseDbfs);
    fmt::print("  noise alone {} s: clips {} (goal 0), discarded {}\n", test::kNoiseAloneSecs, f.noise_alone_clips,
               f.noise_alone_discarded);
    fmt::print("  {} sentences over noise: clips {} (goal {}), within {} s of the end {} (goal {}); {}\n",
               test::kSentences, f.over_noise.clips, test::kSentences, test::kEndDelayGoalSecs, f.over_noise.on_time,
               test::kSentences, summary(f.over_noise));
    fmt::print("    end-to-clip s:{}\n    clip less sentence s:{}\n", delays(f.over_noise), extras(f.over_noise));
    fmt::print("  {} sentences in silence: clips {} (goal {}); {}\n", test::kSentences, f.in_silence.clips,
               test::kSentences, summary(f.in_silence));
    fmt::print("    end-to-clip s:{}\n    clip less sentence s:{}\n", delays(f.in_silence), extras(f.in_silence));
  }
  // Other noise levels, for what lies around the goal (no goals of their own).
  for (double noise : {-45.0, -40.0, -35.0, -25.0}) {
    auto f = test::detection_over_noise(speaker::VadConfig{}, 48000, dir.path(), noise);
    if (!f) return 1;
    fmt::print("  pink noise {} dBFS at 48000 Hz: noise alone clips {}; over noise clips {}, {} within {} s, {}\n",
               noise, f->noise_alone_clips, f->over_noise.clips, f->over_noise.on_time, test::kEndDelayGoalSecs,
               summary(f->over_noise));
  }
  return 0;
}
