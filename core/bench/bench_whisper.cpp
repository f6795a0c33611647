// Local speech recognition with a synthetic model of base.en's dimensions
// (512-wide state, 8 heads, 6 encoder and 6 decoder layers, f16 weights):
// loading it, and the real-time factor (seconds of work per second of audio)
// of a 5-s and a 30-s clip on 2 and 4 threads. The synthetic model answers a
// fixed text whatever it hears: 12 words for the short clip and 75 for the
// long one, about what speech of that length gives.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "whisper/recogniser.hpp"

extern char** environ;

using namespace ombrix;
namespace fs = std::filesystem;

namespace {

// The words the model emits, as the generator takes them.
std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " w" : "w") + std::to_string(i);
  return out;
}

fs::path base_sized_model(int word_count) {
  const fs::path out = fs::path(OMBRIX_BENCH_OUTPUT) / ("synthetic-base-" + std::to_string(word_count) + ".bin");
  if (fs::exists(out)) return out;
  std::vector<std::string> argv = {"python3",
                                   OMBRIX_TEST_TOOLS "/synthetic_whisper_model.py",
                                   out.string(),
                                   "--state",
                                   "512",
                                   "--heads",
                                   "8",
                                   "--layers",
                                   "6",
                                   "--words",
                                   words(word_count)};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int status = 1;
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  if (status != 0) fs::remove(out);
  return out;
}

std::vector<float> speech_like(double seconds) {
  std::vector<float> s(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    s[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 180 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)));
  }
  return s;
}

void LoadBaseSizedModel(benchmark::State& state) {
  const auto file = base_sized_model(12);
  for (auto _ : state) {
    auto context = whisper::load_whisper_context(file);
    if (!context) {
      state.SkipWithError(context.error().c_str());
      return;
    }
    auto decoder = whisper::make_decoder_state(*context);
    benchmark::DoNotOptimize(decoder);
  }
}
BENCHMARK(LoadBaseSizedModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Arguments: clip seconds, threads.
void Transcribe(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  auto context = whisper::load_whisper_context(base_sized_model(seconds < 10 ? 12 : 75));
  auto decoder = context ? whisper::make_decoder_state(*context) : std::unexpected(context.error());
  if (!decoder) {
    state.SkipWithError(decoder.error().c_str());
    return;
  }
  const auto clip = speech_like(seconds);
  for (auto _ : state) {
    auto text = whisper::recognise(**decoder, clip, threads);
    if (!text) {
      state.SkipWithError(text.error().c_str());
      return;
    }
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * seconds,
                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Transcribe)
    ->ArgNames({"clip_s", "threads"})
    ->Args({5, 2})
    ->Args({5, 4})
    ->Args({30, 2})
    ->Args({30, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
