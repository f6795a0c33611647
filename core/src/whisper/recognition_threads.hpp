#pragma once
// How many threads one recognition runs on: one per physical core this
// process may use, at most kMostRecognitionThreads. whisper.cpp's matrix work
// gains nothing from a core's second hardware thread, and past a few threads
// its decoder's per-token steps cost more in hand-offs than they save
// (`make bench` measures the counts side by side).
#include <filesystem>
#include <set>

namespace ombrix::whisper {

inline constexpr int kMostRecognitionThreads = 8;

// Physical cores among `cpus`, told apart by package and core id under
// `sysfs_cpu` (normally /sys/devices/system/cpu); a processor whose topology
// cannot be read counts as a core of its own.
int physical_cores(const std::filesystem::path& sysfs_cpu, const std::set<int>& cpus);

// The processors this process may run on (its affinity mask).
std::set<int> usable_cpus();

// physical_cores of usable_cpus, between 1 and kMostRecognitionThreads;
// worked out once.
int recognition_threads();

}  // namespace ombrix::whisper
