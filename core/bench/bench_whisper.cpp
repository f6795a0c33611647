// Local speech recognition with a synthetic model of base.en's dimensions
// (512-wide state, 8 heads, 6 encoder and 6 decoder layers, f16 weights):
// loading it, and the real-time factor (seconds of work per second of audio)
// of a 5-s clip on 1, 2, 4 and 8 threads and of a 30-s clip on the thread
// count the app chooses. Then the app's transcription beside whisper.cpp's own
// command-line tool (whisper-cli, built from the same source for the bench
// only) with its default options, on the same model file, clip and thread
// count, runs alternating. The synthetic model answers a fixed text whatever
// it hears: 12 words for the short clip and 75 for the long one, about what
// speech of that length gives.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "whisper/recogniser.hpp"
#include "whisper/recognition_threads.hpp"
#include "whisper/wav.hpp"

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

// The clip as the app receives it: a mono 16-bit WAV at 16 kHz.
std::string speech_like_wav(double seconds) {
  const auto samples = speech_like(seconds);
  auto put = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  put(out, 36 + data, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, 16000, 4);
  put(out, 32000, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out += "data";
  put(out, data, 4);
  for (float v : samples) put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))), 2);
  return out;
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
    ->Args({5, 1})
    ->Args({5, 2})
    ->Args({5, 4})
    ->Args({5, 8})
    ->Apply([](benchmark::internal::Benchmark* b) { b->Args({30, whisper::recognition_threads()}); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Seconds of whisper-cli's work on one clip: its "total time" (from the start
// of loading to the end) less its "load time", read from its timing lines.
std::optional<double> reference_seconds(const fs::path& model, const fs::path& wav, int threads) {
  const fs::path log = fs::path(OMBRIX_BENCH_OUTPUT) / "whisper-cli.log";
  std::vector<std::string> argv = {OMBRIX_WHISPER_CLI, "-m", model.string(),         "-f",
                                   wav.string(),       "-t", std::to_string(threads)};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int status = 1;
  if (posix_spawn(&pid, OMBRIX_WHISPER_CLI, &files, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&files);
  if (status != 0) return std::nullopt;
  std::ifstream in(log);
  std::string line;
  std::optional<double> load, total;
  const std::regex timing(R"(whisper_print_timings:\s+(load|total) time =\s+([0-9.]+) ms)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, timing)) (m[1] == "load" ? load : total) = std::stod(m[2]) / 1000.0;
  }
  if (!load || !total) return std::nullopt;
  return *total - *load;
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {v.front(), median, v.back()};
}

// The app's transcription and whisper-cli, one run each in turn.
// OMBRIX_BENCH_WHISPER_THREADS sets another thread count for both,
// OMBRIX_BENCH_WHISPER_CLIPS the clip lengths in seconds (default "5,30"),
// OMBRIX_BENCH_WHISPER_RUNS the runs of each (default 7 for clips under 10 s, else 3).
void beside_reference() {
  const char* forced = std::getenv("OMBRIX_BENCH_WHISPER_THREADS");
  const int threads = forced ? std::max(1, std::atoi(forced)) : whisper::recognition_threads();
  std::printf(
      "\nLocal transcription beside whisper-cli (same whisper.cpp source, its default options), synthetic "
      "base-size model, %d threads (the app's choice: physical cores, at most %d)\n",
      threads, whisper::kMostRecognitionThreads);
  std::vector<int> lengths;
  for (std::string_view rest = std::getenv("OMBRIX_BENCH_WHISPER_CLIPS") ? std::getenv("OMBRIX_BENCH_WHISPER_CLIPS")
                                                                         : "5,30";
       !rest.empty();) {
    const auto comma = rest.find(',');
    if (const int n = std::atoi(std::string(rest.substr(0, comma)).c_str()); n > 0) lengths.push_back(n);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  for (const int seconds : lengths) {
    const fs::path model = base_sized_model(seconds < 10 ? 12 : 75);
    const fs::path wav = fs::path(OMBRIX_BENCH_OUTPUT) / ("speech-like-" + std::to_string(seconds) + "s.wav");
    const std::string bytes = speech_like_wav(seconds);
    std::ofstream(wav, std::ios::binary) << bytes;
    auto clip = whisper::read_wav(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    auto context = whisper::load_whisper_context(model);
    auto decoder = context ? whisper::make_decoder_state(*context) : std::unexpected(context.error());
    if (!clip || !decoder) {
      std::printf("  %d-s clip: could not be set up\n", seconds);
      continue;
    }
    const auto samples = whisper::collect_int16_samples(*clip);
    std::vector<double> ours, reference;
    const char* runs_set = std::getenv("OMBRIX_BENCH_WHISPER_RUNS");
    const int runs = runs_set ? std::max(1, std::atoi(runs_set)) : seconds < 10 ? 7 : 3;
    for (int i = 0; i < runs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!whisper::recognise(**decoder, samples, threads)) break;
      ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / seconds);
      auto ref = reference_seconds(model, wav, threads);
      if (!ref) break;
      reference.push_back(*ref / seconds);
    }
    if (ours.size() != static_cast<std::size_t>(runs) || reference.size() != static_cast<std::size_t>(runs)) {
      std::printf("  %d-s clip: a run failed (see %s/whisper-cli.log)\n", seconds, OMBRIX_BENCH_OUTPUT);
      continue;
    }
    const Spread o = spread(ours), r = spread(reference);
    std::printf(
        "  %2d-s clip, real-time factor min/median/max (%d runs): ours %.3f / %.3f / %.3f, reference %.3f / "
        "%.3f / %.3f; ours/reference %.2f (goal: at most 1.0, at least as fast as the reference)\n",
        seconds, runs, o.min, o.median, o.max, r.min, r.median, r.max, o.median / r.median);
    // Each run's pair ran back to back under the same load: their ratio is the figure held to the goal.
    std::vector<double> ratios(ours.size());
    std::transform(ours.begin(), ours.end(), reference.begin(), ratios.begin(), std::divides<>());
    const Spread q = spread(ratios);
    std::printf(
        "goal  local transcription, %d-s clip (ours / whisper-cli, same run): min %.2f / median %.2f / max %.2f; "
        "goal ≤ 1.0  %s\n",
        seconds, q.min, q.median, q.max, q.median <= 1.0 ? "PASS" : "MISS");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is measured
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  beside_reference();
  return 0;
}
