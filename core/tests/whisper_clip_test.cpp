// The steps from a speech clip to the recogniser's input and from its output
// to the answer: strict Base64, the WAV reader, mix-down, resampling, the
// quiet/short gate (through the command, which needs no model for it), and the
// clean-up of the recogniser's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/app_dirs.hpp"
#include "support/headless_app.hpp"
#include "support/wav_builder.hpp"
#include "whisper/base64.hpp"
#include "whisper/signal.hpp"
#include "whisper/transcript.hpp"
#include "whisper/wav.hpp"

namespace {

using namespace ombrix;
using namespace ombrix::whisper;
using test::WavSpec;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string decoded(std::string_view text) {
  auto r = decode_base64(text);
  if (!r) return "error: " + r.error();
  return std::string(r->begin(), r->end());
}

// The symbol in an error is the character's byte value and the offset counts from zero: ':' is 58,
// at offset 4 of the data URL. Bits left over in the last symbol must be zero: Q is 16 (010000)
// and leaves 0000 after the A in "QQ==", while R is 17 and leaves 0001, so "QR==" is refused.
// Absent padding is refused as well.
TEST(WhisperBase64, DecodesOnlyCanonicalStandardBase64) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"data:audio/wav;base64,UklGRg==", "error: Invalid symbol 58, offset 4."},
      {"QUJD\nQUJD", "error: Invalid symbol 10, offset 4."},
      {"QUJDQUJD\n", "error: Invalid symbol 10, offset 8."},  // a stray last character is named first
      {"QU JD", "error: Invalid symbol 32, offset 2."},
      {"QUJD-_==", "error: Invalid symbol 45, offset 4."},
      {"QQ", "error: Invalid padding"},
      {"QUI", "error: Invalid padding"},
      {"QQ=", "error: Invalid padding"},
      {"QUJDR", "error: Invalid input length: 5"},
      {"Q===", "error: Invalid symbol 61, offset 1."},
      {"=QUJ", "error: Invalid symbol 61, offset 0."},
      {"QQ==QUJD", "error: Invalid symbol 61, offset 2."},
      {"QQ=A", "error: Invalid symbol 61, offset 2."},
      {"QR==", "error: Invalid last symbol 82, offset 1."},
      {"QUJ=", "error: Invalid last symbol 74, offset 2."},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.in), c.out) << c.in;
}

std::string read_reason(const std::string& bytes) {
  auto clip = read_wav(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  return clip ? std::string("ok") : clip.error();
}

TEST(WhisperWav, RefusesWhatIsNotAReadableWav) {
  // A file with no samples, 44 bytes long. Cutting its last 8 removes the data chunk's header and
  // leaves a file that ends after the format chunk.
  const std::string fmt16 = test::wav_file({}, "");
  // Literals with zero bytes carry their length, since a string made from the bare literal would
  // end at the first zero. The row with data_size 1000 holds 8 sample bytes and is still read.
  // Three stereo samples are refused, as they don't divide into frames of two.
  const struct {
    const char* what;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"empty", "", "no RIFF tag found"},
      {"not RIFF", std::string("RIFX\x04\0\0\0WAVE", 12), "no RIFF tag found"},
      {"not WAVE", std::string("RIFF\x04\0\0\0AVI ", 12), "no WAVE tag found"},
      {"no chunks", std::string("RIFF\x04\0\0\0WAVE", 12), "missing fmt chunk"},
      {"data before fmt", std::string("RIFF\x10\0\0\0WAVEdata\x02\0\0\0\0\0", 22), "missing fmt chunk"},
      {"no data chunk", fmt16.substr(0, fmt16.size() - 8), "missing data chunk"},
      {"odd 16-bit data", test::wav_file({}, "abc"), "data chunk length is not a multiple of sample size"},
      {"stereo odd count", test::wav_file({.channels = 2}, test::pcm16(3, 1000)), "invalid data chunk length"},
      {"rate 0", test::wav_file({.rate = 0}, test::pcm16(10, 1)), "sample rate is zero"},
      {"no channels", test::wav_file({.channels = 0}, ""), "number of channels is zero"},
      {"A-law", test::wav_file({.format = 6, .bits = 8}, "ab"), "unsupported sample format"},
      {"16-bit mono", test::wav_file({}, test::pcm16(4, 1)), "ok"},
      {"float stereo", test::wav_file({.format = 3, .channels = 2, .bits = 32}, test::float32(4, 0.5f)), "ok"},
      {"extensible float", test::wav_file({.format = 3, .bits = 32, .extensible = true}, test::float32(4, 0.5f)), "ok"},
      {"declared longer than present", test::wav_file({.data_size = 1000}, test::pcm16(4, 1)), "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_reason(c.bytes), c.reason) << c.what;
}

// An unreadable file gives an empty vector. The collector has to match the format the reader
// found, integer or float.
std::vector<float> collected(const std::string& bytes) {
  auto clip = read_wav(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  if (!clip) return {};
  return clip->format == SampleFormat::integer ? collect_int16_samples(*clip) : collect_float_samples(*clip);
}

TEST(WhisperWav, CollectsSamplesByFormat) {
  EXPECT_THAT(collected(test::wav_file({}, test::pcm16({32767, -32767, 0}))), ElementsAre(1.0f, -1.0f, 0.0f));
  // 8-bit samples are unsigned around 128 and are divided by 32767 too: 0xff becomes 127 / 32767,
  // about 0.0039, which the gate below takes for silence.
  EXPECT_THAT(collected(test::wav_file({.bits = 8}, std::string("\x80\xff\x00", 3))),
              ElementsAre(0.0f, 127.0f / 32767.0f, -128.0f / 32767.0f));
  // Three whole 24-bit samples: the file is readable, but no sample is collected from this width.
  EXPECT_THAT(collected(test::wav_file({.bits = 24}, std::string(9, '\x7f'))), ElementsAre());
  // Values beyond full scale pass through here; bound_samples does the clamping.
  EXPECT_THAT(collected(test::wav_file({.format = 3, .bits = 32}, test::float32(2, 1.5f))), ElementsAre(1.5f, 1.5f));
  EXPECT_THAT(collected(test::wav_file({.format = 3, .bits = 64}, std::string(16, '\0'))), ElementsAre());
  // The leading format tag is 0xfffe here, so the sample type must come from the sub-format.
  EXPECT_THAT(collected(test::wav_file({.bits = 16, .extensible = true}, test::pcm16(2, 32767))),
              ElementsAre(1.0f, 1.0f));
  // The data chunk says 500 samples; the three that are there are read.
  EXPECT_THAT(collected(test::wav_file({.data_size = 1000}, test::pcm16(3, 0))), ElementsAre(0.0f, 0.0f, 0.0f));
}

TEST(WhisperSignal, MixesDownAndResamplesToNearestEarlierSamples) {
  // Each frame becomes its mean, and a cut-off last frame is divided by the samples it has: 0.75
  // alone stays 0.75.
  EXPECT_THAT(downmix_to_mono({1.0f, 0.0f, 0.5f, 0.25f, 0.75f}, 2), ElementsAre(0.5f, 0.375f, 0.75f));
  EXPECT_THAT(downmix_to_mono({1.0f, 0.0f, 0.5f}, 1), ElementsAre(1.0f, 0.0f, 0.5f));
  // Every channel of a frame counts, and only its own frame's.
  const std::vector<float> eight = {0.8f,  0.8f, 0.8f,  0.8f, 0.0f,  0.0f, 0.0f,  0.0f,  // frame 1
                                    -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  // frame 2
                                    0.25f, 0.5f};                                        // a cut-off frame
  // Frame 1 is 4 * 0.8 / 8 = 0.4, frame 2 cancels out, and the rest is (0.25 + 0.5) / 2 = 0.375,
  // not divided by 8.
  EXPECT_THAT(downmix_to_mono(eight, 8), ElementsAre(0.4f, 0.0f, 0.375f));
  EXPECT_THAT(downmix_to_mono({0.25f, 0.5f, 0.75f, 0.0f, 0.0f, 0.375f}, 3), ElementsAre(0.5f, 0.125f));

  // Each value equals its index, so the output shows which input samples were picked.
  std::vector<float> ramp(30);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  EXPECT_THAT(resample_to_16k(ramp, 48000), ElementsAreArray({0.f, 3.f, 6.f, 9.f, 12.f, 15.f, 18.f, 21.f, 24.f, 27.f}));
  EXPECT_THAT(std::vector<float>(resample_to_16k(ramp, 44100)).size(), 10u);
  // One output step is 44100 / 16000 = 2.75625 input samples, and the position is rounded down:
  // 2.76 gives 2, 5.51 gives 5, 8.27 gives 8, with no averaging between neighbours.
  auto at44 = resample_to_16k(ramp, 44100);
  EXPECT_THAT(std::vector<float>(at44.begin(), at44.begin() + 8),
              ElementsAreArray({0.f, 2.f, 5.f, 8.f, 11.f, 13.f, 16.f, 19.f}));
  // Upsampling repeats samples: positions 0, 0.5, 1, 1.5 read indexes 0, 0, 1, 1.
  EXPECT_THAT(resample_to_16k({1.f, 2.f, 3.f}, 8000), ElementsAre(1.f, 1.f, 2.f, 2.f, 3.f, 3.f));
  EXPECT_THAT(resample_to_16k({1.f, 2.f}, 16000), ElementsAre(1.f, 2.f));
  // These lengths lie around the gate's minimum of 1600: 4409 * 16000 / 44100 is 1599.6 and rounds
  // down to 1599.
  EXPECT_EQ(resampled_length(4410, 44100), 1600u);
  EXPECT_EQ(resampled_length(4800, 48000), 1600u);
  EXPECT_EQ(resampled_length(4409, 44100), 1599u);
  EXPECT_NEAR(rms(std::vector<float>(100, -0.004f)), 0.004, 1e-9);
}

// bound_samples changes the vector in place, so this works on its own copy. Each value is followed
// by a space, which leaves the empty string for no samples.
std::string bounded(std::vector<float> samples) {
  auto r = bound_samples(samples);
  if (!r) return "error: " + r.error();
  std::string out;
  for (float s : samples) out += fmt::format("{} ", s);
  return out;
}

// A single NaN or infinity refuses the whole clip and is named by its index, while a finite value
// is clamped to -1..1. -32768 / 32767 lies just below -1, so the lowest 16-bit sample is clamped
// as well. An empty clip is accepted.
TEST(WhisperSignal, RefusesNonFiniteSamplesAndClampsTheRest) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<float> in;
    std::string out;
  } cases[] = {
      {{0.5f, -0.25f, 1.0f, -1.0f}, "0.5 -0.25 1 -1 "},
      {{1e30f, -1e30f, 1.0001f, -32768.0f / 32767.0f, std::numeric_limits<float>::max()}, "1 -1 1 -1 1 "},
      {{0.0f, 0.1f, 0.2f, nan}, "error: sample 3 is not a finite number"},
      {{inf, 0.0f}, "error: sample 0 is not a finite number"},
      {{0.0f, -inf}, "error: sample 1 is not a finite number"},
      {{-nan}, "error: sample 0 is not a finite number"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bounded(c.in), c.out);
}

std::string fits(std::size_t count, std::uint32_t rate) {
  auto r = check_clip_bounds(count, rate);
  return r ? "ok" : r.error();
}

// The limit holds after resampling: 10 * 60 * 16000 = 9600000. At 8000 Hz the count doubles, so
// 4800001 samples become 9600002; at 48000 Hz it takes three more than 28800000 to reach 9600001.
// A rate of 0 falls under the lower bound and gets its message.
TEST(WhisperSignal, BoundsTheRateAndTheResampledLength) {
  const struct {
    std::size_t count;
    std::uint32_t rate;
    std::string answer;
  } cases[] = {
      {16000, 8000, "ok"},
      {16000, 7999, "sample rate 7999 Hz is below 8000 Hz"},
      {26000, 1, "sample rate 1 Hz is below 8000 Hz"},
      {0, 0, "sample rate 0 Hz is below 8000 Hz"},
      {9'600'000, 16000, "ok"},
      {9'600'001, 16000, "clip too long: 9600001 samples at 16000 Hz, at most 9600000 (10 minutes)"},
      {4'800'000, 8000, "ok"},
      {4'800'001, 8000, "clip too long: 9600002 samples at 16000 Hz, at most 9600000 (10 minutes)"},
      {28'800'000, 48000, "ok"},
      {28'800'003, 48000, "clip too long: 9600001 samples at 16000 Hz, at most 9600000 (10 minutes)"},
      {10, 4'000'000'000u, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(fits(c.count, c.rate), c.answer) << c.count << " at " << c.rate;
}

std::string float_bytes(float v) { return test::float32(1, v); }

// `frames` frames of eight 16-bit channels, the pair of values repeated across each frame.
std::string eight_channels(std::size_t frames, std::pair<std::int16_t, std::int16_t> pair) {
  std::vector<std::int16_t> v;
  // Even channels take the first value, odd ones the second. {20000, -20000} averages to 0 in each
  // frame though each channel alone is loud, so a mix of the first channel only would let it
  // through the gate.
  for (std::size_t f = 0; f < frames; ++f)
    for (int c = 0; c < 8; ++c) v.push_back(c % 2 ? pair.second : pair.first);
  return test::pcm16(v);
}

class WhisperTranscribeGate : public ::testing::Test {
 protected:
  // The argument says 44100 for every clip, yet the results follow the rate in the file: 1600
  // samples at 16000 Hz pass, though taken as 44100 Hz they would shrink to 580.
  std::string transcribe(const std::string& wav) {
    return h.call("whisper_transcribe", {{"audioBase64", test::base64(wav)}, {"sampleRate", 44100}});
  }
  test::HeadlessApp h;
};

// Without a model, a clip that passes the gate answers "Whisper state not
// initialized"; one that does not answers the empty text.
TEST_F(WhisperTranscribeGate, AnswersQuietOrShortClipsWithTheEmptyText) {
  const std::string passes = "error: Whisper state not initialized";
  // The gate looks at the mono 16000 Hz signal: it needs 1600 samples (0.1 s) and a level above a
  // threshold that lies between 0.004 and 0.0051. So 3200 stereo samples are 1600 frames, and 800
  // at 8000 Hz become 1600. 24-bit yields no samples and 8-bit full scale is about 0.0039, so both
  // answer the empty text. The NaN follows 1600 good samples, so the check must reach the clip's
  // end.
  const struct {
    const char* what;
    std::string wav;
    std::string answer;
  } cases[] = {
      {"1599 loud samples", test::wav_file({}, test::pcm16(1599, 20000)), "\"\""},
      {"1600 loud samples", test::wav_file({}, test::pcm16(1600, 20000)), passes},
      {"4410 at 44100 Hz", test::wav_file({.rate = 44100}, test::pcm16(4410, 20000)), passes},
      {"4409 at 44100 Hz", test::wav_file({.rate = 44100}, test::pcm16(4409, 20000)), "\"\""},
      {"4800 at 48000 Hz", test::wav_file({.rate = 48000}, test::pcm16(4800, 20000)), passes},
      {"all at 0.004", test::wav_file({.format = 3, .bits = 32}, test::float32(16000, 0.004f)), "\"\""},
      {"all at 0.0051", test::wav_file({.format = 3, .bits = 32}, test::float32(16000, 0.0051f)), passes},
      {"8-bit at full scale", test::wav_file({.bits = 8}, std::string(16000, '\xff')), "\"\""},
      {"24-bit", test::wav_file({.bits = 24}, std::string(48000, '\x40')), "\"\""},
      {"stereo 1600 frames", test::wav_file({.channels = 2}, test::pcm16(3200, 20000)), passes},
      {"stereo odd count", test::wav_file({.channels = 2}, test::pcm16(3199, 20000)),
       "error: Failed to read WAV: invalid data chunk length"},
      {"rate 0", test::wav_file({.rate = 0}, test::pcm16(1600, 20000)),
       "error: Failed to read WAV: sample rate is zero"},
      // At 1 Hz every sample would become 16000.
      {"rate 1", test::wav_file({.rate = 1}, test::pcm16(13000, 20000)),
       "error: Failed to read WAV: sample rate 1 Hz is below 8000 Hz"},
      {"rate 7999", test::wav_file({.rate = 7999}, test::pcm16(8000, 20000)),
       "error: Failed to read WAV: sample rate 7999 Hz is below 8000 Hz"},
      {"rate 8000", test::wav_file({.rate = 8000}, test::pcm16(800, 20000)), passes},
      {"over ten minutes", test::wav_file({.rate = 8000, .bits = 8}, std::string(4'800'001, '\xff')),
       "error: Failed to read WAV: clip too long: 9600002 samples at 16000 Hz, at most 9600000 (10 minutes)"},
      {"float NaN", test::wav_file({.format = 3, .bits = 32}, test::float32(1600, 0.5f) + float_bytes(NAN)),
       "error: Failed to read WAV: sample 1600 is not a finite number"},
      {"float -Inf", test::wav_file({.format = 3, .bits = 32}, float_bytes(-INFINITY) + test::float32(1600, 0.5f)),
       "error: Failed to read WAV: sample 0 is not a finite number"},
      // A huge value counts as full scale: loud enough for the gate, no more.
      {"float 1e30", test::wav_file({.format = 3, .bits = 32}, test::float32(1600, 1e30f)), passes},
      // Eight channels whose samples cancel out within each frame: silence.
      {"8 channels cancelling", test::wav_file({.channels = 8}, eight_channels(1600, {20000, -20000})), "\"\""},
      {"8 channels loud", test::wav_file({.channels = 8}, eight_channels(1600, {20000, 20000})), passes},
      {"8 channels, 1599 frames", test::wav_file({.channels = 8}, eight_channels(1599, {20000, 20000})), "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(transcribe(c.wav), c.answer) << c.what;
}

TEST_F(WhisperTranscribeGate, RefusesTextThatIsNotBase64) {
  // 44 + 3200 = 3244 bytes, one more than a multiple of 3, so the text ends in "==" and dropping
  // its last character leaves the padding incomplete.
  const auto wav = test::base64(test::wav_file({}, test::pcm16(1600, 20000)));
  for (const std::string& text : {"data:audio/wav;base64," + wav, wav.substr(0, 8) + "\n" + wav.substr(8), wav + "\n",
                                  wav.substr(0, wav.size() - 1)}) {
    auto answer = h.call("whisper_transcribe", {{"audioBase64", text}, {"sampleRate", 16000}});
    EXPECT_TRUE(answer.starts_with("error: Failed to decode audio: ")) << answer;
  }
}

// Markers are removed before white space is trimmed at both ends, Unicode's included; double
// spaces inside stay. Text that then still begins with a marker is dropped whole, while "[_TT_5]"
// between words is kept. A result of one byte is dropped too: "A" goes, but "é" has two bytes in
// UTF-8 and stays.
TEST(WhisperTranscript, CleansTheJoinedSegments) {
  const struct {
    std::string_view joined, answer;
  } cases[] = {
      {" Hello  world. ", "Hello  world."},
      {" [_BEG_]Hi there[_EOT_]  ", "Hi there"},
      {"[_SOT_][_BEG_] Hi [_EOT_] ", "Hi"},
      {"[_BE[_SOT_]G_] x", ""},  // each marker goes in one pass, in order: "[_BEG_] x" is left, and dropped
      {"\u3000\u00a0text\u2029 ", "text"},
      {"[_TT_12] words ", ""},
      {"A ", ""},
      {". ", ""},
      {"\u00e9 ", "\u00e9"},
      {"", ""},
      {"  \n ", ""},
      {"words [_TT_5] more ", "words [_TT_5] more"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_transcript(c.joined), c.answer) << c.joined;
}

// Index is where the first bad sequence starts. Length is how many bytes it spans, and is absent
// when the text ends inside a sequence that could still be completed: e2 82 at the end has none,
// e2 82 before a "y" has 2. A surrogate (ed a0) and an overlong form (c0 af) go wrong at once,
// hence length 1.
TEST(WhisperTranscript, ChecksSegmentTextsAreUtf8) {
  const struct {
    std::string text, reason;
  } cases[] = {
      {"plain \u00e9\u20ac\U0001F600", ""},
      {"ab\x80", "Invalid UTF-8 detected in a string from Whisper. Index: 2, Length: 1."},
      {"ab\xc3", "Invalid UTF-8 detected in a string from Whisper. Index: 2."},
      {"\xe2\x82", "Invalid UTF-8 detected in a string from Whisper. Index: 0."},
      {"x\xe2\x82y", "Invalid UTF-8 detected in a string from Whisper. Index: 1, Length: 2."},
      {"\xf0\x9f\x98x", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 3."},
      {"\xed\xa0\x80", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 1."},
      {"\xc0\xaf", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 1."},
  };
  for (const auto& c : cases) {
    auto r = check_utf8(c.text);
    EXPECT_EQ(r ? std::string() : r.error(), c.reason);
  }
}

TEST(WhisperTranscript, LogExcerptEndsOnACharacterBoundary) {
  std::string text(99, 'a');
  // Two bytes at offsets 99 and 100, so a cut at 100 would split the character; the prefix steps
  // back to 99.
  text += "\u00e9";
  text += std::string(19, 'b');
  ASSERT_EQ(text.size(), 120u);
  EXPECT_EQ(utf8_prefix(text, 100).size(), 99u);
  EXPECT_EQ(utf8_prefix("short", 100), "short");
  EXPECT_EQ(utf8_prefix(std::string(100, 'x'), 100).size(), 100u);
}

}  // namespace
