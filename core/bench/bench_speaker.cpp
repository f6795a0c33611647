// System audio: voice-activity segmentation plus clip encoding as a multiple
// of real time at 48 kHz, and the cost of encoding one 30-second clip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>

#include "speaker/clip_encoding.hpp"
#include "speaker/segmentation.hpp"

using namespace ombrix::speaker;

namespace {

constexpr std::uint32_t kRate = 48000;

// A minute of "conversation": 2.5 s of noise-modulated voiced sound, then
// 1.5 s of faint background noise, over and over (fixed seed).
const std::vector<float>& conversation() {
  static const std::vector<float> samples = [] {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> out;
    out.reserve(60 * kRate);
    while (out.size() < 60 * kRate) {
      for (std::uint32_t i = 0; i < kRate * 5 / 2; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kRate);
        const float envelope = 0.5f + 0.5f * std::sin(2.0f * 3.14159265f * 4.0f * t);
        out.push_back(0.2f * envelope * (std::sin(2.0f * 3.14159265f * 180.0f * t) + 0.3f * noise(rng)));
      }
      for (std::uint32_t i = 0; i < kRate * 3 / 2; ++i) out.push_back(0.0008f * noise(rng));
    }
    return out;
  }();
  return samples;
}

void DetectionAndEncoding(benchmark::State& state) {
  const auto& audio = conversation();
  constexpr std::size_t kPacket = 960;  // what the capture delivers every 20 ms
  std::size_t clips = 0;
  std::vector<SegmentEvent> events;
  for (auto _ : state) {
    SpeechSegmenter segmenter(VadConfig{}, kRate);
    for (std::size_t at = 0; at < audio.size(); at += kPacket) {
      events.clear();
      segmenter.push(std::span(audio).subspan(at, std::min(kPacket, audio.size() - at)), events);
      for (auto& event : events)
        if (event.kind == SegmentEvent::Kind::speech) {
          auto clip = encode_clip(std::move(event.samples), kRate);
          benchmark::DoNotOptimize(clip);
          ++clips;
        }
    }
  }
  const double audio_secs = static_cast<double>(audio.size()) / kRate;
  // Seconds of audio handled per second of work: the multiple of real time.
  state.counters["x_realtime"] =
      benchmark::Counter(audio_secs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["clips"] = static_cast<double>(clips) / static_cast<double>(state.iterations());
}
BENCHMARK(DetectionAndEncoding)->Unit(benchmark::kMillisecond);

void Encode30SecondClip(benchmark::State& state) {
  const auto& audio = conversation();
  const std::vector<float> clip(audio.begin(), audio.begin() + 30 * kRate);
  for (auto _ : state) {
    auto gated = soft_noise_gate(clip, 0.003f);
    auto text = encode_clip(std::move(gated), kRate);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clip.size() * sizeof(float)));
}
BENCHMARK(Encode30SecondClip)->Unit(benchmark::kMillisecond);

}  // namespace
