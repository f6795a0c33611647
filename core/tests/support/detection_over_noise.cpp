/*
 * Measures how well the segmenter cuts known sentences out of a stream, with and without noise.
 * detection_over_noise() prepares the sound, run_detection() feeds it in packets and notes where
 * each clip came out, and judge() matches those positions with the known sentence ends. The noisy
 * and the silent run use the same scene, so their figures differ by the noise alone. Each run has
 * its own segmenter, so nothing carries over between them.
 */
#include "support/detection_over_noise.hpp"

#include <algorithm>

#include "base/result.hpp"
#include "speaker/segmentation.hpp"
#include "support/spoken_audio.hpp"

namespace ombrix::test {
namespace {

// More texts than kSentences do not compile, but fewer leave null pointers at the end that the
// loop over the list would pass on, so both change together.
const char* const kTexts[kSentences] = {
    "The quick brown fox jumps over the lazy dog.",         "Please send the quarterly report before Friday.",
    "What time does the next train to London leave?",       "Our meeting has been moved to the large conference room.",
    "Can you explain how the new billing system works?",    "The weather tomorrow should be sunny and warm.",
    "I think we should hire two more engineers this year.", "Thank you all for joining the call this morning.",
};

struct Scene {
  std::vector<float> audio;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sentences;  // [start, end)
};

// The sentences one after another, each after `gap` seconds, and `gap` more at the end.
Scene place(const std::vector<std::vector<float>>& sentences, std::uint32_t rate) {
  Scene scene;
  // At 16000 samples a second, the 3-second gap is 48000 zero samples.
  const auto gap = static_cast<std::size_t>(kSentenceGapSecs * rate);
  for (const auto& s : sentences) {
    scene.audio.insert(scene.audio.end(), gap, 0.0f);
    // Taken after the gap is added, so it is the index of the sentence's first sample.
    const std::uint64_t start = scene.audio.size();
    scene.audio.insert(scene.audio.end(), s.begin(), s.end());
    scene.sentences.emplace_back(start, scene.audio.size());
  }
  // The closing gap gives the last sentence the same time to produce its clip as the others have.
  scene.audio.insert(scene.audio.end(), gap, 0.0f);
  return scene;
}

// At rate 16000, take a sentence [48000, 80000) with the next at 128000. A clip of 40000 samples
// that came out at 96000 has a delay of (96000 - 80000) / 16000 = 1.0 s and is on time; its extra
// length is (40000 - 32000) / 16000 = 0.5 s.
SentenceFigures judge(const Scene& scene, const DetectionRun& run, std::uint32_t rate) {
  SentenceFigures f;
  f.clips = run.clip_at.size();
  for (std::size_t i = 0; i < scene.sentences.size(); ++i) {
    const std::uint64_t end = scene.sentences[i].second;
    const std::uint64_t next = i + 1 < scene.sentences.size() ? scene.sentences[i + 1].first : scene.audio.size();
    // Clip positions only rise, so the first match is the earliest. A clip that came out before
    // the sentence ended is not matched, though it still counts in clips.
    auto clip = std::ranges::find_if(run.clip_at, [&](std::uint64_t at) { return at >= end && at <= next; });
    double delay = -1.0;
    double extra = 0.0;
    if (clip != run.clip_at.end()) {
      delay = static_cast<double>(*clip - end) / rate;
      // The two vectors are filled together, so the position's index also finds the clip's length.
      const auto length = run.clip_lengths[static_cast<std::size_t>(clip - run.clip_at.begin())];
      extra = (static_cast<double>(length) - static_cast<double>(end - scene.sentences[i].first)) / rate;
    }
    f.end_delays.push_back(delay);
    f.extra_secs.push_back(extra);
    if (delay >= 0.0 && delay <= kEndDelayGoalSecs) ++f.on_time;
    // A sentence without a clip sets the worst delay to 1e9, which real delays do not exceed, so
    // one miss stays visible in the result.
    if (delay < 0.0 || delay > f.worst_delay) f.worst_delay = delay < 0.0 ? 1e9 : delay;
  }
  return f;
}

}  // namespace

DetectionRun run_detection(const speaker::VadConfig& config, std::uint32_t rate, std::span<const float> audio) {
  speaker::SpeechSegmenter segmenter(config, rate);
  // A fiftieth of a second, 320 samples at 16000. The rate has to be at least 50, since a packet
  // of zero samples would keep the loop in place.
  const std::size_t packet = rate / 50;
  DetectionRun run;
  std::vector<speaker::SegmentEvent> events;
  for (std::size_t at = 0; at < audio.size(); at += packet) {
    const std::size_t n = std::min(packet, audio.size() - at);
    // The vector is reused, and without clearing it the events of earlier packets would be counted
    // again.
    events.clear();
    segmenter.push(audio.subspan(at, n), events);
    for (const auto& e : events) {
      if (e.kind == speaker::SegmentEvent::Kind::speech) {
        // The clip is dated to the end of the packet that completed it, so positions are exact to
        // one packet.
        run.clip_at.push_back(at + n);
        run.clip_lengths.push_back(e.samples.size());
      } else if (e.kind == speaker::SegmentEvent::Kind::discarded) {
        ++run.discarded;
      }
    }
  }
  // The segmenter is not told that the stream ended, so speech still open here gives no clip.
  return run;
}

// Sound that cannot be produced returns its error before a detection run starts.
Result<NoiseFigures> detection_over_noise(const speaker::VadConfig& config, std::uint32_t rate,
                                          const std::filesystem::path& dir, double noise_dbfs) {
  std::vector<std::vector<float>> sentences;
  for (const char* text : kTexts) {
    auto s = spoken(text, rate, dir);
    if (!s) return std::unexpected(s.error());
    level_to(*s, kSpeechDbfs);
    sentences.push_back(std::move(*s));
  }
  const Scene scene = place(sentences, rate);
  // The noise serves both the run on its own and the mix, so it takes the longer need: a 50-second
  // scene gets 60 seconds, a 65-second one 66. The extra second keeps the mixing loop within the
  // noise.
  const double noise_secs = std::max(kNoiseAloneSecs, static_cast<double>(scene.audio.size()) / rate + 1.0);
  auto noise = pink_noise(noise_secs, rate, dir);
  if (!noise) return std::unexpected(noise.error());
  level_to(*noise, noise_dbfs);

  NoiseFigures figures;
  const auto alone_len = static_cast<std::size_t>(kNoiseAloneSecs * rate);
  auto alone = run_detection(config, rate, std::span<const float>(*noise).first(alone_len));
  figures.noise_alone_clips = alone.clip_at.size();
  figures.noise_alone_discarded = alone.discarded;

  std::vector<float> noisy = scene.audio;
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] += (*noise)[i];
  figures.over_noise = judge(scene, run_detection(config, rate, noisy), rate);
  figures.in_silence = judge(scene, run_detection(config, rate, scene.audio), rate);
  return figures;
}

}  // namespace ombrix::test
