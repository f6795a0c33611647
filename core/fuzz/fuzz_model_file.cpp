// The model-file check on whatever a download left on disk. The bytes go into
// an anonymous in-memory file, read through its /proc path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "whisper/model_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("model", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  (void)ombrix::whisper::check_model_file("/proc/self/fd/" + std::to_string(fd));
  return 0;
}
