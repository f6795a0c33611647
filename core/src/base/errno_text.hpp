#pragma once
// The system's text for an error number, e.g. "No such file or directory".
// Safe from any thread (strerror shares one buffer between threads).
#include <cstring>
#include <string>

namespace ombrix {

inline std::string errno_text(int e) {
  char buf[256];
  return ::strerror_r(e, buf, sizeof buf);  // the GNU form: answers a text, not always buf
}

}  // namespace ombrix
