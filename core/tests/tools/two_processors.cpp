// Preloaded into a program (LD_PRELOAD), makes it see a machine of two
// processors: std::thread::hardware_concurrency() and the runtime's default
// worker count follow get_nprocs(). For runs of the test programs or the
// end-to-end suite as on a small machine:
//   LD_PRELOAD=$PWD/build/test/tests/libtwo_processors.so ctest …
#include <sys/sysinfo.h>

extern "C" int get_nprocs() noexcept { return 2; }
extern "C" int get_nprocs_conf() noexcept { return 2; }
