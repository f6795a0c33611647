#include "support/synthetic_whisper.hpp"

#include <unistd.h>

#include <stdexcept>

#include "support/scratch_dir.hpp"

namespace ombrix::test {

void write_synthetic_whisper_model(const std::filesystem::path& out, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"python3", OMBRIX_TEST_TOOLS "/synthetic_whisper_model.py", out.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  if (run_program(argv) != 0) throw std::runtime_error("the synthetic model generator failed");
}

std::filesystem::path synthetic_whisper_model() {
  const std::filesystem::path model = std::filesystem::path(OMBRIX_TEST_OUTPUT) / "synthetic-whisper.bin";
  if (std::filesystem::exists(model)) return model;
  // Test programs run side by side: each writes its own copy and renames it into place.
  auto tmp = model;
  tmp += ".tmp-" + std::to_string(getpid());
  write_synthetic_whisper_model(tmp);
  std::filesystem::rename(tmp, model);
  return model;
}

}  // namespace ombrix::test
