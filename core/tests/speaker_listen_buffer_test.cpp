// Listen-mode chunking, at a rate of 10 samples a second to keep lengths
// small, and on real speech (espeak-ng, made in a scratch folder) at 48000 Hz.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "speaker/listen_buffer.hpp"
#include "support/scratch_dir.hpp"
#include "support/spoken_audio.hpp"

using namespace ombrix;
using namespace ombrix::speaker;

namespace {

constexpr std::uint32_t kRate = 10;

struct Run {
  std::vector<std::size_t> chunks;       // lengths of the chunks cut while listening
  std::vector<float> first_chunk;        // its samples
  std::vector<std::uint64_t> progress;   // seconds, in order
  std::optional<std::size_t> remainder;  // length of the last chunk
  std::string order;                     // 'p' progress, 'c' chunk, per sample
};

Run listen(std::uint64_t interval_secs, std::uint64_t duration_secs, std::size_t samples) {
  ListenBuffer buffer(interval_secs * kRate, duration_secs * kRate);
  Run run;
  for (std::size_t i = 1; i <= samples; ++i) {
    auto step = buffer.push(static_cast<float>(i), kRate);
    if (step.progress_secs) {
      run.progress.push_back(*step.progress_secs);
      run.order += 'p';
    }
    if (step.chunk) {
      if (run.chunks.empty()) run.first_chunk = *step.chunk;
      run.chunks.push_back(step.chunk->size());
      run.order += 'c';
    }
  }
  if (auto rest = buffer.remainder()) run.remainder = rest->size();
  return run;
}

}  // namespace

TEST(ListenBuffer, ChunksHoldTheSmallerOfIntervalAndDuration) {
  struct Case {
    const char* name;
    std::uint64_t interval, duration;
    std::size_t samples;
    std::vector<std::size_t> chunks;
    std::optional<std::size_t> remainder;
  };
  const Case cases[] = {
      {"the front end's 5 and 10", 5, 10, 135, {50, 50}, 35},
      {"interval longer than the duration", 10, 5, 200, {50, 50}, std::nullopt},
      {"interval past twice the duration", 25, 10, 300, {}, 100},
      {"interval 0: every sample at once", 0, 10, 3, {1, 1, 1}, std::nullopt},
      {"duration 0: everything trimmed away", 5, 0, 100, {}, std::nullopt},
      {"both 0: empty chunks", 0, 0, 2, {0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto run = listen(c.interval, c.duration, c.samples);
    EXPECT_EQ(run.chunks, c.chunks) << c.name;
    EXPECT_EQ(run.remainder, c.remainder) << c.name;
  }
}

TEST(ListenBuffer, ChunksAreTheNewestSamplesAndFollowTheirProgress) {
  auto run = listen(10, 5, 100);
  ASSERT_EQ(run.first_chunk.size(), 50u);
  EXPECT_EQ(run.first_chunk.front(), 51.0f);  // the first 5 seconds of the interval are dropped
  EXPECT_EQ(run.first_chunk.back(), 100.0f);
  EXPECT_EQ(run.progress, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(run.order, "ppppppppppc");  // within one sample, progress comes first
  // Progress counts every sample received, chunks or not.
  EXPECT_EQ(listen(25, 10, 300).progress.back(), 30u);
}

namespace {

struct Cut {
  std::vector<float> joined;            // the chunks and the remainder, in order
  std::vector<std::size_t> boundaries;  // where each chunk cut in the loop ended
  std::vector<std::size_t> lengths;
};

Cut chunk(const std::vector<float>& audio, std::uint64_t interval, std::uint64_t window, QuietCut quiet,
          std::uint32_t rate) {
  ListenBuffer buffer(interval, window, quiet);
  Cut cut;
  for (float x : audio) {
    auto step = buffer.push(x, rate);
    if (step.chunk) {
      cut.joined.insert(cut.joined.end(), step.chunk->begin(), step.chunk->end());
      cut.boundaries.push_back(cut.joined.size());
      cut.lengths.push_back(step.chunk->size());
    }
  }
  if (auto rest = buffer.remainder()) cut.joined.insert(cut.joined.end(), rest->begin(), rest->end());
  return cut;
}

// The RMS of the 20 ms around `at`, against the whole speech's.
double level_at(const std::vector<float>& audio, std::size_t at, std::uint32_t rate) {
  const std::size_t half = rate / 100;
  const std::size_t from = at > half ? at - half : 0;
  const std::size_t to = std::min(audio.size(), at + half);
  return test::rms(std::span<const float>(audio).subspan(from, to - from)) / test::rms(audio);
}

}  // namespace

TEST(ListenBuffer, ChunksOfRealSpeechEndBetweenWordsAndTogetherHoldEverySampleOnce) {
  constexpr std::uint32_t kSpeechRate = 48000;
  constexpr double kBetweenWords = 0.05;  // -26 dB under the speech
  test::ScratchDir dir;
  auto speech = test::spoken(
      "Thank you all for joining the call this morning. Today we will review the budget for the next quarter, "
      "discuss the hiring plan for the engineering team, and agree on the timeline for the product launch. Please "
      "keep your questions until the end of each section, and remember that the slides will be shared with everyone "
      "after the meeting.",
      kSpeechRate, dir.path());
  ASSERT_TRUE(speech) << speech.error();
  test::level_to(*speech, -21.0);
  ASSERT_GT(speech->size(), 15u * kSpeechRate);  // at least three boundaries

  // Cut at exact intervals, some boundaries fall inside words: the speech is a fair test.
  const std::uint64_t interval = 5 * kSpeechRate;
  auto exact = chunk(*speech, interval, 10 * kSpeechRate, QuietCut{}, kSpeechRate);
  EXPECT_TRUE(std::ranges::any_of(exact.boundaries,
                                  [&](std::size_t b) { return level_at(*speech, b, kSpeechRate) > kBetweenWords; }));

  // The front end's settings at 48000 Hz, with the listen task's cut.
  auto cut = chunk(*speech, interval, 10 * kSpeechRate, listen_quiet_cut(interval, kSpeechRate), kSpeechRate);
  EXPECT_TRUE(cut.joined == *speech);
  ASSERT_GE(cut.boundaries.size(), 3u);
  for (std::size_t i = 0; i < cut.boundaries.size(); ++i) {
    EXPECT_LT(level_at(*speech, cut.boundaries[i], kSpeechRate), kBetweenWords) << "boundary " << i;
    // Within the interval's last second.
    EXPECT_LE(cut.lengths[i], interval) << i;
    EXPECT_GE(cut.lengths[i], interval - kSpeechRate) << i;
  }
}

TEST(ListenBuffer, QuietCutFallsInTheLastStretchsQuietestPlaceAndSilenceAtTheInterval) {
  // 10 samples a second, a 5-second interval: the last 2 seconds are searched in 2-sample frames.
  const QuietCut quiet{20, 2};
  struct Case {
    const char* name;
    std::vector<float> audio;
    std::vector<std::size_t> lengths;
  };
  std::vector<float> loud(120, 0.5f);
  std::vector<float> gap = loud;
  for (std::size_t i = 40; i < 43; ++i) gap[i] = 0.0f;  // a pause 0.8 s before the first interval's end
  std::vector<float> too_early = loud;
  for (std::size_t i = 20; i < 23; ++i) too_early[i] = 0.0f;  // before the searched stretch
  const Case cases[] = {
      {"steady sound: exactly at the interval", loud, {50, 50}},
      {"silence: exactly at the interval", std::vector<float>(120, 0.0f), {50, 50}},
      {"a pause in the stretch: cut inside it", gap, {42, 50}},
      {"a pause before the stretch is not looked at", too_early, {50, 50}},
  };
  for (const auto& c : cases) {
    auto cut = chunk(c.audio, 50, 100, quiet, 10);
    EXPECT_EQ(cut.lengths, c.lengths) << c.name;
    EXPECT_TRUE(cut.joined == c.audio) << c.name;
  }
}
