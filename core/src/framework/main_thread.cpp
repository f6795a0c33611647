/*
 * Writes the named call to stderr and aborts; the length goes along because a string_view need not
 * be null-terminated.
 */
#include "framework/main_thread.hpp"

#include <cstdio>
#include <cstdlib>

namespace ombrix::fw {

void stop_off_main_thread(std::string_view what) {
  std::fprintf(stderr, "%.*s called off the main thread; run it through fw::call_on_main\n",
               static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace ombrix::fw
