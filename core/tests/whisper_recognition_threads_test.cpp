// How many threads a recognition runs on: physical cores, told apart by
// package and core id in a processor topology laid out as sysfs lays it out.
#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_dir.hpp"
#include "whisper/recognition_threads.hpp"

namespace {

using namespace ombrix;
namespace fs = std::filesystem;

struct Cpu {
  int number;
  int package, core;  // -1: the topology file is missing
};

int cores_of(const std::vector<Cpu>& topology, const std::set<int>& usable) {
  test::ScratchDir sysfs;
  for (const auto& c : topology) {
    const auto dir = sysfs.path() / ("cpu" + std::to_string(c.number)) / "topology";
    fs::create_directories(dir);
    if (c.package >= 0) std::ofstream(dir / "physical_package_id") << c.package << "\n";
    if (c.core >= 0) std::ofstream(dir / "core_id") << c.core << "\n";
  }
  return whisper::physical_cores(sysfs.path(), usable);
}

TEST(WhisperRecognitionThreads, CountsPhysicalCoresTheProcessMayUse) {
  const std::vector<Cpu> eight_single = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3},
                                         {4, 0, 4}, {5, 0, 5}, {6, 0, 6}, {7, 0, 7}};
  // Four cores with two hardware threads each, siblings numbered 4 apart.
  const std::vector<Cpu> four_smt = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3},
                                     {4, 0, 0}, {5, 0, 1}, {6, 0, 2}, {7, 0, 3}};
  // Two packages whose core ids repeat.
  const std::vector<Cpu> two_packages = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}};
  const struct {
    const char* what;
    std::vector<Cpu> topology;
    std::set<int> usable;
    int cores;
  } cases[] = {
      {"eight single-thread cores", eight_single, {0, 1, 2, 3, 4, 5, 6, 7}, 8},
      {"two of them usable", eight_single, {2, 5}, 2},
      {"four cores, two threads each", four_smt, {0, 1, 2, 3, 4, 5, 6, 7}, 4},
      {"both threads of one core", four_smt, {1, 5}, 1},
      {"two packages", two_packages, {0, 1, 2, 3}, 4},
      {"topology unreadable", {{0, -1, -1}, {1, 0, -1}}, {0, 1, 2}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(cores_of(c.topology, c.usable), c.cores) << c.what;
}

TEST(WhisperRecognitionThreads, RunsOnAtLeastOneAndAtMostTheCap) {
  const int n = whisper::recognition_threads();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, whisper::kMostRecognitionThreads);
  EXPECT_LE(n, static_cast<int>(whisper::usable_cpus().size()));
}

}  // namespace
