// Detection over steady pink noise and in silence, on real speech (espeak-ng
// and sox, made in a scratch folder) fed through the segmenter as the capture
// delivers it. How late each clip comes is measured by `make bench`
// (bench_detection); here: which clips come at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "speaker/audio_state.hpp"
#include "support/detection_over_noise.hpp"
#include "support/scratch_dir.hpp"

using namespace ombrix;

namespace {

std::size_t followed(const test::SentenceFigures& f) {
  return static_cast<std::size_t>(std::ranges::count_if(f.end_delays, [](double d) { return d >= 0.0; }));
}

}  // namespace

TEST(DetectionOverNoise, NoiseAloneGivesNoClipAndEachSentenceOneOverNoiseAndInSilence) {
  for (std::uint32_t rate : {48000u, 44100u}) {
    test::ScratchDir dir;
    auto f = test::detection_over_noise(speaker::VadConfig{}, rate, dir.path());
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->noise_alone_clips, 0u) << rate;
    // One clip per sentence, each after its sentence and before the next one.
    EXPECT_EQ(f->over_noise.clips, test::kSentences) << rate;
    EXPECT_EQ(followed(f->over_noise), test::kSentences) << rate;
    EXPECT_EQ(f->in_silence.clips, test::kSentences) << rate;
    EXPECT_EQ(followed(f->in_silence), test::kSentences) << rate;
  }
}
