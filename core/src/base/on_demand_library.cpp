#include "base/on_demand_library.hpp"

#include <dlfcn.h>

#include "base/log.hpp"

namespace ombrix {

void* OnDemandLibrary::symbol(const char* name) {
  std::call_once(once_, [this] {
    void* h = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror's text is per thread; nothing else here loads libraries meanwhile.
    if (!h) log::error("ombrix::base", "cannot load {}: {}", soname_, dlerror());  // NOLINT(concurrency-mt-unsafe)
    handle_ = h;
  });
  void* h = handle_.load();
  if (!h) return nullptr;
  void* f = dlsym(h, name);
  if (!f) log::error("ombrix::base", "{} has no function {}", soname_, name);
  return f;
}

}  // namespace ombrix
