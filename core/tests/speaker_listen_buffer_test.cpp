// Listen-mode chunking, at a rate of 10 samples a second to keep lengths small.
#include <gtest/gtest.h>

#include <string>

#include "speaker/listen_buffer.hpp"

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
