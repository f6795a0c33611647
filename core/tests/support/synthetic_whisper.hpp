#pragma once
// The synthetic whisper model of the tests (tests/tools/synthetic_whisper_model.py):
// real dimensions, a handful of megabytes, and whatever it hears it answers
// kSyntheticText after a few tokens.
#include <filesystem>
#include <string>
#include <vector>

namespace ombrix::test {

inline constexpr const char* kSyntheticText = "hello world";

// The model file, made once and shared by every test of this build.
std::filesystem::path synthetic_whisper_model();

// Writes a model with other arguments of the generator (for example "--words", "one two three").
void write_synthetic_whisper_model(const std::filesystem::path& out, const std::vector<std::string>& args = {});

}  // namespace ombrix::test
