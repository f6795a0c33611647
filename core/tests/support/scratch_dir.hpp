#pragma once
// A fresh folder under the temporary directory, removed with its contents
// when it goes out of scope; and running a helper program without a shell.
#include <filesystem>
#include <string>
#include <vector>

namespace ombrix::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs `argv` (looked up on PATH) and waits for it; its exit status, or -1
// when it could not start. A quiet program's output goes nowhere.
int run_program(const std::vector<std::string>& argv, bool quiet = false);

}  // namespace ombrix::test
