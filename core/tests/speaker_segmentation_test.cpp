// Voice-activity segmentation on synthetic hops: speech hops are constant
// 0.1, quiet hops constant 0.001 (below every threshold); longer speech
// falls back to quiet between its "words", as speech does. Detection over
// real noise and real speech is checked in speaker_noise_detection_test.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "speaker/segmentation.hpp"

using namespace ombrix::speaker;

namespace {

constexpr float kSpeech = 0.1f;
constexpr float kQuiet = 0.001f;

struct Seen {
  std::string what;  // "start", "speech N", "forced N", "discarded"
  std::vector<float> samples;
};

struct Feeder {
  SpeechSegmenter seg;
  std::uint64_t hop;
  std::vector<Seen> seen;
  Feeder(VadConfig c, std::uint32_t rate) : seg(c, rate), hop(c.hop_size) {}
  Feeder& hops(std::uint64_t n, float value) {
    for (std::uint64_t i = 0; i < n * hop; ++i)
      for (auto& e : seg.push(value)) {
        switch (e.kind) {
          case SegmentEvent::Kind::speech_start:
            seen.push_back({"start", {}});
            break;
          case SegmentEvent::Kind::discarded:
            seen.push_back({"discarded", {}});
            break;
          case SegmentEvent::Kind::speech:
            seen.push_back({(e.forced ? "forced " : "speech ") + std::to_string(e.samples.size()), e.samples});
            break;
        }
      }
    return *this;
  }
  // Speech of `n` hops whose every fourth hop is quiet, as between words.
  Feeder& talk(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) hops(1, i % 4 == 3 ? kQuiet : kSpeech);
    return *this;
  }
  std::vector<std::string> whats() const {
    std::vector<std::string> out;
    for (const auto& s : seen) out.push_back(s.what);
    return out;
  }
};

using V = std::vector<std::string>;

}  // namespace

TEST(SpeechSegmenter, DefaultsAt48kHz) {
  struct Case {
    const char* name;
    std::uint64_t lead, speech, quiet;
    V expected;
  };
  // Sent: lead-in (at most 12 hops) + speech hops + 7200 samples of the trailing silence.
  const Case cases[] = {
      {"seven speech hops are sent", 20, 7, 45, {"start", "speech " + std::to_string(12 * 1024 + 7 * 1024 + 7200)}},
      {"six are discarded", 20, 6, 45, {"start", "discarded"}},
      {"44 quiet hops do not close", 20, 7, 44, {"start"}},
      {"a short lead-in is all there is", 3, 7, 45, {"start", "speech " + std::to_string(3 * 1024 + 7 * 1024 + 7200)}},
      {"no lead-in at all", 0, 7, 45, {"start", "speech " + std::to_string(7 * 1024 + 7200)}},
  };
  for (const auto& c : cases) {
    Feeder f(VadConfig{}, 48000);
    f.hops(c.lead, kQuiet).hops(c.speech, kSpeech).hops(c.quiet, kQuiet);
    EXPECT_EQ(f.whats(), c.expected) << c.name;
  }
}

TEST(SpeechSegmenter, ClipHoldsLeadInSpeechAndTrimmedSilenceInOrder) {
  Feeder f(VadConfig{}, 48000);
  f.hops(12, kQuiet).hops(8, kSpeech).hops(45, kQuiet);
  ASSERT_EQ(f.seen.size(), 2u);
  const auto& clip = f.seen[1].samples;
  ASSERT_EQ(clip.size(), 12u * 1024 + 8 * 1024 + 7200);
  auto gated_quiet = clip.front();
  EXPECT_LT(gated_quiet, kQuiet);  // the lead-in went through the gate
  EXPECT_GT(gated_quiet, 0.0f);
  EXPECT_EQ(clip[12 * 1024 - 1], gated_quiet);
  EXPECT_EQ(clip[12 * 1024], kSpeech);
  EXPECT_EQ(clip[20 * 1024 - 1], kSpeech);
  EXPECT_EQ(clip[20 * 1024], gated_quiet);
  EXPECT_EQ(clip.back(), gated_quiet);
}

TEST(SpeechSegmenter, TrimKeeps150Milliseconds) {
  for (std::uint32_t rate : {44100u, 16000u, 96000u}) {
    Feeder f(VadConfig{}, rate);
    f.hops(0, kQuiet).hops(7, kSpeech).hops(45, kQuiet);
    ASSERT_EQ(f.seen.size(), 2u) << rate;
    EXPECT_EQ(f.seen[1].samples.size(), 7 * 1024 + std::uint64_t{rate} * 15 / 100) << rate;
  }
  // Silence no longer than what is kept is not cut.
  VadConfig c;
  c.silence_chunks = 2;
  Feeder f(c, 48000);
  f.hops(0, kQuiet).hops(7, kSpeech).hops(2, kQuiet);
  EXPECT_EQ(f.whats(), (V{"start", "speech " + std::to_string(9 * 1024)}));
}

TEST(SpeechSegmenter, SegmentsPast30SecondsAreFlushedUntrimmed) {
  Feeder f(VadConfig{}, 48000);
  // 1407 hops of 1024 is the first count past 1440000 samples.
  f.talk(1406);
  EXPECT_EQ(f.whats(), V{"start"});
  f.hops(1, kSpeech);
  EXPECT_EQ(f.whats(), (V{"start", "forced 1440768"}));
  // Speech goes on: a new segment, without a lead-in; fewer than seven speech
  // hops would be discarded, since only the flush skips that test.
  f.hops(3, kSpeech).hops(45, kQuiet);
  EXPECT_EQ(f.whats(), (V{"start", "forced 1440768", "start", "discarded"}));
}

TEST(SpeechSegmenter, JudgesGatedHopsWithStrictThresholds) {
  VadConfig c;
  c.hop_size = 4;
  c.pre_speech_chunks = 0;
  c.silence_chunks = 0;  // the first quiet hop closes the segment
  c.min_speech_chunks = 1;
  struct Case {
    const char* name;
    float sensitivity, peak, value;
    bool speech;
  };
  const Case cases[] = {
      {"RMS and peak equal to their thresholds are quiet", 0.5f, 0.5f, 0.5f, false},
      {"RMS just above", 0.5f, 0.9f, 0.5000001f, true},
      {"peak just above", 0.9f, 0.5f, 0.5000001f, true},
      // 0.0026 passes 0.0025 raw, but the gate brings it to about 0.00248.
      {"measured after the gate", 0.0025f, 1.0f, 0.0026f, false},
      {"still speech after the gate", 0.0025f, 1.0f, 0.0028f, true},
  };
  for (const auto& k : cases) {
    c.sensitivity_rms = k.sensitivity;
    c.peak_threshold = k.peak;
    Feeder f(c, 48000);
    f.hops(1, k.value).hops(1, 0.0f);
    EXPECT_EQ(f.whats(), (k.speech ? V{"start", "speech 8"} : V{})) << k.name;
  }
}

TEST(SpeechSegmenter, ZeroLeadInAndZeroSilence) {
  VadConfig c;
  c.pre_speech_chunks = 0;
  c.silence_chunks = 0;
  c.min_speech_chunks = 2;
  Feeder f(c, 48000);
  f.hops(5, kQuiet).hops(2, kSpeech).hops(1, kQuiet).hops(1, kSpeech).hops(1, kQuiet);
  // One quiet hop closes; the trailing 1024 samples are under 150 ms and stay.
  EXPECT_EQ(f.whats(), (V{"start", "speech 3072", "start", "discarded"}));
}

TEST(SpeechSegmenter, LeadInRingKeepsTheNewestHops) {
  VadConfig c;
  c.hop_size = 2;
  c.pre_speech_chunks = 2;
  c.min_speech_chunks = 1;
  c.silence_chunks = 1;
  SpeechSegmenter seg(c, 48000);
  std::vector<float> clip;
  const float in[] = {0.0001f, 0.0001f, 0.0002f, 0.0002f, 0.0f, 0.0f, 0.0003f, 0.0003f, 0.5f, 0.5f, 0.0f, 0.0f};
  for (float x : in)
    for (auto& e : seg.push(x))
      if (e.kind == SegmentEvent::Kind::speech) clip = e.samples;
  // Lead-in: the two newest quiet hops (0, 0 and the gated 0.0003s), then speech, then one quiet hop.
  ASSERT_EQ(clip.size(), 8u);
  EXPECT_EQ(clip[0], 0.0f);
  EXPECT_GT(clip[2], 0.0f);
  EXPECT_LT(clip[2], 0.0003f);
  EXPECT_EQ(clip[4], 0.5f);
  EXPECT_EQ(clip[7], 0.0f);
}

TEST(SpeechSegmenter, ASteadyNoiseIsNoSpeechOnceItIsKnownAndSpeechOverItStillIs) {
  constexpr std::uint32_t kRate = 48000;
  std::mt19937 rng(11);
  std::normal_distribution<float> white(0.0f, 0.03f);  // -30 dBFS
  auto noise = [&](double secs) {
    std::vector<float> out(static_cast<std::size_t>(secs * kRate));
    for (float& x : out) x = white(rng);
    return out;
  };
  // 40 hops of a 200-Hz voice at 0.2 over the noise, silent every fourth hop.
  auto voice_over = [&](std::vector<float> bed) {
    for (std::size_t i = 0; i < bed.size(); ++i)
      if ((i / 1024) % 4 != 3) bed[i] += 0.2f * std::sin(2.0f * 3.14159265f * 200.0f * static_cast<float>(i) / kRate);
    return bed;
  };
  SpeechSegmenter seg(VadConfig{}, kRate);
  V seen;
  auto feed = [&](const std::vector<float>& samples) {
    std::vector<SegmentEvent> events;
    seg.push(samples, events);
    for (const auto& e : events)
      seen.push_back(e.kind == SegmentEvent::Kind::speech_start ? "start"
                     : e.kind == SegmentEvent::Kind::discarded  ? "discarded"
                                                                : "speech");
  };
  // The noise sets in after silence: it opens a segment, which is judged
  // again against the noise once that is known, and dropped.
  feed(std::vector<float>(2 * kRate, 0.0f));
  feed(noise(10.0));
  EXPECT_EQ(seen, (V{"start", "discarded"}));
  // Speech over the noise is still speech, and ends within the set silence.
  seen.clear();
  feed(voice_over(noise(40.0 * 1024 / kRate)));
  feed(noise(45.0 * 1024 / kRate + 0.1));
  EXPECT_EQ(seen, (V{"start", "speech"}));
  // The same voice in silence, after the noise has stopped.
  seen.clear();
  feed(std::vector<float>(kRate, 0.0f));
  feed(voice_over(std::vector<float>(40 * 1024, 0.0f)));
  feed(std::vector<float>(46 * 1024, 0.0f));
  EXPECT_EQ(seen, (V{"start", "speech"}));
}

TEST(SpeechSegmenter, SpeechInSilenceIsFoundWhateverTheHopLength) {
  struct Case {
    std::uint64_t hop;
    std::uint32_t rate;
  };
  // From hops of 8 ms to hops of two seconds each.
  const Case cases[] = {{64, 8000}, {1024, 48000}, {4096, 16000}, {16384, 8000}};
  for (const auto& c : cases) {
    VadConfig config;
    config.hop_size = c.hop;
    config.silence_chunks = 3;
    Feeder f(config, c.rate);
    f.hops(3, kQuiet).talk(12).hops(3, kQuiet);
    ASSERT_EQ(f.whats().size(), 2u) << c.hop;
    EXPECT_EQ(f.whats()[0], "start") << c.hop;
    EXPECT_TRUE(f.whats()[1].starts_with("speech ")) << c.hop;
  }
}
