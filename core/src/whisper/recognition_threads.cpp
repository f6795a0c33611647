/*
 * Works out how many threads a recognition uses by counting physical cores. The affinity mask
 * gives the logical processors, sysfs gives the package and core id of each, and the distinct
 * pairs are counted. The clamped result is kept for the life of the process, so later changes of
 * affinity have no effect.
 */
#include "whisper/recognition_threads.hpp"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace ombrix::whisper {
namespace {

std::optional<long> read_number(const std::filesystem::path& file) {
  std::ifstream in(file);
  long v = 0;
  if (!(in >> v)) return std::nullopt;
  return v;
}

}  // namespace

int physical_cores(const std::filesystem::path& sysfs_cpu, const std::set<int>& cpus) {
  // Core ids can repeat between packages, so the pair is the key: (0,0), (0,1), (0,0), (0,1) count
  // as 2 cores.
  std::set<std::pair<long, long>> cores;
  int unknown = 0;
  for (int cpu : cpus) {
    const auto topology = sysfs_cpu / ("cpu" + std::to_string(cpu)) / "topology";
    auto package = read_number(topology / "physical_package_id");
    auto core = read_number(topology / "core_id");
    if (package && core)
      cores.emplace(*package, *core);
    else
      ++unknown;
  }
  return static_cast<int>(cores.size()) + unknown;
}

std::set<int> usable_cpus() {
  std::set<int> out;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &mask)) out.insert(cpu);
  }
  // Reached when the affinity call fails; hardware_concurrency may answer 0, hence the floor of 1.
  if (out.empty())
    for (int cpu = 0; cpu < static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); ++cpu) out.insert(cpu);
  return out;
}

int recognition_threads() {
  static const int threads =
      std::clamp(physical_cores("/sys/devices/system/cpu", usable_cpus()), 1, kMostRecognitionThreads);
  return threads;
}

}  // namespace ombrix::whisper
