// Speech clips: the soft noise gate, normalisation and the WAV/Base64 form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "speaker/clip_encoding.hpp"
#include "support/wav_clip.hpp"

using namespace ombrix;
using namespace ombrix::speaker;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(SoftNoiseGate, QuietensOnlyWhatLiesBelowTheThreshold) {
  struct Case {
    float in, threshold, out;
  };
  // The last two rows pin that a threshold of zero or less turns the gate off: 0.001 comes back as
  // it went in.
  const Case cases[] = {
      {0.003f, 0.003f, 0.003f},      {-0.003f, 0.003f, -0.003f},
      {0.0015f, 0.003f, 0.0011906f}, {-0.0015f, 0.003f, -0.0011906f},
      {0.001f, 0.003f, 0.00069336f}, {0.0f, 0.003f, 0.0f},
      {0.5f, 0.003f, 0.5f},          {0.001f, 0.0f, 0.001f},
      {0.001f, -1.0f, 0.001f},
  };
  for (const auto& c : cases) {
    auto out = soft_noise_gate(std::vector<float>{c.in}, c.threshold);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], c.out, 1e-7) << c.in << " at " << c.threshold;
  }
  // NaN has no place in the table because EXPECT_NEAR fails on it; the gate has to hand it through
  // as NaN.
  EXPECT_TRUE(std::isnan(soft_noise_gate(std::vector<float>{kNaN}, 0.003f)[0]));
  // Half the threshold keeps 0.7937 of the value, whatever the threshold.
  EXPECT_NEAR(soft_noise_gate(std::vector<float>{0.05f}, 0.1f)[0] / 0.05f, 0.7937f, 1e-4);
}

TEST(NormalizeAudio, ReachesTheTargetWithCappedGainAndSoftClipping) {
  struct Case {
    std::vector<float> in;
    std::vector<float> out;
  };
  // One sample of 1.0 among 10000 has the RMS sqrt(1 / 10000) = 0.01, so the gain is 0.1 / 0.01 =
  // 10. The spike becomes 10 and bends back to 1 - exp(-10) = 0.9999546.
  std::vector<float> spike(10000, 0.0f);
  spike[0] = 1.0f;
  std::vector<float> spike_out(10000, 0.0f);
  spike_out[0] = 0.9999546f;
  // The gain is the target divided by the RMS: 2 for 0.05 and 0.5 for -0.2, so loud input is
  // turned down as well. For 0.005 the quotient would be 20, which the cap cuts to 10.
  const Case cases[] = {
      {{}, {}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{0.0009f, 0.0009f}, {0.0009f, 0.0009f}},  // below RMS 0.001: untouched
      {{0.05f}, {0.1f}},
      {{-0.2f}, {-0.1f}},
      {{0.005f, 0.005f, 0.005f}, {0.05f, 0.05f, 0.05f}},  // gain capped at 10
      {spike, spike_out},
  };
  for (const auto& c : cases) {
    auto out = normalize_audio(c.in, 0.1f);
    ASSERT_EQ(out.size(), c.out.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6) << "sample " << i;
  }
}

TEST(NormalizeAudio, BendsPeaksBackBelowFullScale) {
  // RMS 0.01 gives the gain 10: 0.1 lands on 1.0 exactly and stays, larger values bend back.
  std::vector<float> in(10000, 0.0f);
  in[0] = 0.1f;
  in[1] = 0.2f;
  in[2] = -1.0f;
  // The other expectations lean on this NaN. With 0 here the RMS would be sqrt(1.06 / 10000),
  // about 0.0103, and the gain about 9.71, so in[0] would end near 0.97 and not at 1.0.
  in[3] = kNaN;
  in[4] = 0.10001f;
  // The NaN makes the RMS NaN: the gain is then 10 as well.
  auto out = normalize_audio(in, 0.1f);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  // Beyond full scale a value x becomes 1 - exp(-|x|) with its sign kept: 0.2 * 10 = 2 gives
  // 0.8647, and -1.0 * 10 gives -0.99995.
  EXPECT_NEAR(out[1], 0.8647f, 1e-4);
  EXPECT_NEAR(out[2], -0.99995f, 1e-5);
  EXPECT_TRUE(std::isnan(out[3]));
  EXPECT_NEAR(out[4], 0.6322f, 1e-3);  // just above full scale: about 1 - 1/e
  EXPECT_EQ(out[5], 0.0f);
}

TEST(WavClip, OneSampleGivesTheDocumentedFile) {
  auto text = samples_to_wav_base64(std::vector<float>{0.5f}, 16000);
  ASSERT_TRUE(text) << text.error();
  // The file is a 44-byte header plus one 2-byte sample, 46 bytes. Base64 turns 3 bytes into 4
  // characters, so 16 groups make 64 characters, and the single byte in the last group needs two
  // padding signs.
  EXPECT_EQ(text->size(), 64u);
  EXPECT_TRUE(text->ends_with("=="));
  auto clip = test::read_clip(*text);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->file_size, 46u);
  // The RIFF size leaves out the first 8 bytes of the file: 46 - 8 = 38.
  EXPECT_EQ(clip->riff_size, 38u);
  EXPECT_EQ(clip->fmt_size, 16u);
  EXPECT_EQ(clip->format, 1);
  EXPECT_EQ(clip->channels, 1);
  EXPECT_EQ(clip->sample_rate, 16000u);
  EXPECT_EQ(clip->byte_rate, 32000u);
  EXPECT_EQ(clip->block_align, 2);
  EXPECT_EQ(clip->bits, 16);
  EXPECT_EQ(clip->data_size, 2u);
  // 0.5 * 32767 = 16383.5, and the fraction is dropped: 16383 is 0x3FFF.
  EXPECT_EQ(clip->samples, std::vector<std::int16_t>{0x3FFF});
}

TEST(WavClip, SamplesAreClampedScaledAndTruncated) {
  auto text =
      samples_to_wav_base64(std::vector<float>{1.5f, -1.5f, kNaN, 0.25f, -0.25f, 1.0f, -1.0f, 0.5f, -0.5f}, 48000);
  ASSERT_TRUE(text);
  auto clip = test::read_clip(*text);
  ASSERT_TRUE(clip);
  // Clamping to -1..1 comes before scaling by 32767, so -32768 does not appear. Truncation goes
  // towards zero on both sides: 8191.75 becomes 8191 and -8191.75 becomes -8191. NaN turns into
  // silence.
  EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{32767, -32767, 0, 8191, -8191, 32767, -32767, 16383, -16383}));
  EXPECT_EQ(clip->file_size, 44u + 18u);
  EXPECT_EQ(text->size(), 4 * ((44 + 18 + 2) / 3));
}

TEST(WavClip, RatesAndEmptyBuffersAreRefusedInOrder) {
  struct Case {
    std::vector<float> samples;
    std::uint32_t rate;
    const char* error;  // nullptr: accepted
  };
  // Both limits are inclusive. The last row breaks both rules and gets the rate message, which
  // shows that the rate is checked before the buffer.
  const Case cases[] = {
      {{0.1f}, 8000, nullptr},
      {{0.1f}, 96000, nullptr},
      {{0.1f}, 7999, "Invalid sample rate: 7999. Expected 8000-96000 Hz"},
      {{0.1f}, 96001, "Invalid sample rate: 96001. Expected 8000-96000 Hz"},
      {{}, 16000, "Empty audio buffer"},
      {{}, 0, "Invalid sample rate: 0. Expected 8000-96000 Hz"},
  };
  for (const auto& c : cases) {
    auto r = samples_to_wav_base64(c.samples, c.rate);
    if (c.error) {
      ASSERT_FALSE(r) << c.rate;
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_TRUE(r) << c.rate;
    }
  }
}

TEST(WavClip, LongClipsComeBackSampleForSample) {
  // Lengths around the encoder's internal blocks: every byte of the file, in order.
  for (std::size_t n : {1021u, 3050u, 3051u, 3052u, 10000u}) {
    std::vector<float> in(n);
    // The peak of 0.9 stays clear of the clamp, so the plain product in[i] * 32767 is the right
    // expectation for the samples below.
    for (std::size_t i = 0; i < n; ++i) in[i] = std::sin(static_cast<float>(i) * 0.01f) * 0.9f;
    auto text = samples_to_wav_base64(in, 44100);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 4 * ((44 + 2 * n + 2) / 3)) << n;
    auto clip = test::read_clip(*text);
    ASSERT_TRUE(clip) << n;
    EXPECT_EQ(clip->riff_size, 36 + 2 * n);
    EXPECT_EQ(clip->data_size, 2 * n);
    ASSERT_EQ(clip->samples.size(), n);
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(clip->samples[i], static_cast<std::int16_t>(in[i] * 32767.0f)) << n << " at " << i;
  }
}
