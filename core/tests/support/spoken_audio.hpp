#pragma once
// Real sound for the detection and listen-mode checks, made at run time in a
// scratch folder: espeak-ng sentences and sox pink noise, as 32-bit float
// samples at a chosen rate, levelled to a chosen RMS in dBFS.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ombrix::test {

// The sentence as espeak-ng (en-us, 160 words a minute) speaks it, resampled
// by sox, without the silence before and after it; or why it could not be made.
Result<std::vector<float>> spoken(const std::string& text, std::uint32_t rate, const std::filesystem::path& dir);
// `secs` of sox's pink noise (repeatable: the same samples every run).
Result<std::vector<float>> pink_noise(double secs, std::uint32_t rate, const std::filesystem::path& dir);

double rms(std::span<const float> samples);
double dbfs(double level);
// Scales the samples so that their RMS is `dbfs` (0 dBFS: RMS 1).
void level_to(std::vector<float>& samples, double dbfs);

}  // namespace ombrix::test
