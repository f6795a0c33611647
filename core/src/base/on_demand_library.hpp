#pragma once
// A shared library that is loaded by the first call into it instead of at
// start. Its stand-in defines the library's functions under their own names
// (so callers include the library's header as usual and link the stand-in
// instead of the library); each forwards to the loaded library's function:
//
//   OnDemandLibrary& pulse() { static OnDemandLibrary lib("libpulse.so.0"); return lib; }
//   extern "C" pa_mainloop* pa_mainloop_new(void) {
//     static auto* const real = pulse().resolve<pa_mainloop*(void)>("pa_mainloop_new");
//     return real ? real() : nullptr;
//   }
//
// Without the library (or one of its functions) `resolve` gives null, once
// logged, and the stand-in answers the way the library answers a failure.
#include <atomic>
#include <mutex>
#include <string>

namespace ombrix {

class OnDemandLibrary {
 public:
  explicit OnDemandLibrary(std::string soname) : soname_(std::move(soname)) {}
  OnDemandLibrary(const OnDemandLibrary&) = delete;
  OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

  // The function `name` of the library, loading it first; null without it.
  template <class F>
  F* resolve(const char* name) {
    return reinterpret_cast<F*>(symbol(name));  // what a looked-up symbol is for
  }

  // True once the library has been loaded.
  bool loaded() const { return handle_.load() != nullptr; }

 private:
  void* symbol(const char* name);

  std::string soname_;
  std::once_flag once_;
  std::atomic<void*> handle_{nullptr};  // never unloaded: the stand-ins keep its functions
};

}  // namespace ombrix
