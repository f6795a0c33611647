/*
 * Makes test audio by running external programs that write files into the caller's folder, then
 * loading the raw samples. Speech goes from espeak-ng through sox and is trimmed; noise comes from
 * sox alone. The level functions work on samples in memory, and level_to relies on rms for the
 * current level.
 */
#include "support/spoken_audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/result.hpp"
#include "support/scratch_dir.hpp"

namespace ombrix::test {
namespace {

namespace fs = std::filesystem;

std::vector<float> read_f32(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Trailing bytes that do not fill a float are dropped: 10 bytes give 2 samples. An unreadable
  // file gives none.
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// sox's arguments that write 32-bit float mono samples at `rate` to `path`.
std::vector<std::string> f32_out(const fs::path& path, std::uint32_t rate) {
  return {"-r", std::to_string(rate), "-c", "1", "-e", "floating-point", "-b", "32", "-t", "f32", path.string()};
}

}  // namespace

Result<std::vector<float>> spoken(const std::string& text, std::uint32_t rate, const fs::path& dir) {
  // Numbers the files so that repeated calls with one folder do not overwrite each other.
  static int made = 0;
  const auto stem = dir / ("spoken-" + std::to_string(made++));
  const auto wav = stem.string() + ".wav";
  const auto raw = stem.string() + ".f32";
  if (run_program({"espeak-ng", "-v", "en-us", "-s", "160", "-w", wav, text}, true) != 0)
    return std::unexpected("espeak-ng failed for: " + text);
  std::vector<std::string> sox = {"sox", wav};
  auto out = f32_out(raw, rate);
  sox.insert(sox.end(), out.begin(), out.end());
  if (run_program(sox, true) != 0) return std::unexpected("sox could not convert " + wav);
  auto samples = read_f32(raw);
  // The sentence runs from its first to its last sample above 1/1000 of its peak.
  float peak = 0.0f;
  for (float x : samples) peak = std::max(peak, std::fabs(x));
  // Relative to the peak, so trimming does not depend on loudness: a peak of 0.5 puts the limit at
  // 0.0005.
  auto loud = [&](float x) { return std::fabs(x) > peak / 1000.0f; };
  auto first = std::ranges::find_if(samples, loud);
  // base() of the reverse iterator points one past the last loud sample, which is the end the
  // returned range needs.
  auto last = std::ranges::find_if(samples.rbegin(), samples.rend(), loud).base();
  if (peak == 0.0f || first >= last) return std::unexpected("espeak-ng said nothing for: " + text);
  return std::vector<float>(first, last);
}

Result<std::vector<float>> pink_noise(double secs, std::uint32_t rate, const fs::path& dir) {
  const auto raw = (dir / "pink.f32").string();
  std::vector<std::string> sox = {"sox", "-R", "-n"};
  auto out = f32_out(raw, rate);
  sox.insert(sox.end(), out.begin(), out.end());
  sox.insert(sox.end(), {"synth", std::to_string(secs), "pinknoise"});
  if (run_program(sox, true) != 0) return std::unexpected(std::string("sox could not make pink noise"));
  return read_f32(raw);
}

double rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (float x : samples) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The floor keeps log10 away from zero, so silence reads as -240 dBFS.
double dbfs(double level) { return 20.0 * std::log10(std::max(level, 1e-12)); }

void level_to(std::vector<float>& samples, double target) {
  const double now = rms(samples);
  if (now == 0.0) return;
  // For a target of -20 and a current RMS of 0.05, the gain is 0.1 / 0.05 = 2. Silence was
  // returned unchanged above, which avoids dividing by zero.
  const double gain = std::pow(10.0, target / 20.0) / now;
  for (float& x : samples) x = static_cast<float>(x * gain);
}

}  // namespace ombrix::test
