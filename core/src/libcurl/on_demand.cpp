// The libcurl functions the core calls, each handing the call to the library,
// which is loaded by the first of them. Without the library every call fails
// as libcurl itself fails when it cannot start: no handle, or CURLE_FAILED_INIT.
#define CURL_DISABLE_TYPECHECK  // the real prototypes: the type-checking macros would rename them
#include "libcurl/on_demand.hpp"

#include <curl/curl.h>

#include <cstdarg>

#include "base/on_demand_library.hpp"

namespace ombrix::libcurl {
namespace {

constexpr const char* kMissing = "libcurl could not be loaded";

OnDemandLibrary& library() {
  static OnDemandLibrary lib("libcurl.so.4");
  return lib;
}

template <class F>
F* resolve(const char* name) {
  return library().resolve<F>(name);
}

}  // namespace

bool loaded() { return library().loaded(); }

}  // namespace ombrix::libcurl

using ombrix::libcurl::resolve;

// One definition per function: the library's function is looked up once, on
// the first call; `fallback` is the answer when the library is missing.
#define OMBRIX_CURL_FORWARD(ret, name, params, args, fallback) \
  extern "C" ret name params {                                 \
    static auto* const real = resolve<ret params>(#name);      \
    if (!real) return fallback;                                \
    return real args;                                          \
  }
#define OMBRIX_CURL_FORWARD_VOID(name, params, args)       \
  extern "C" void name params {                            \
    static auto* const real = resolve<void params>(#name); \
    if (real) real args;                                   \
  }

OMBRIX_CURL_FORWARD(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
OMBRIX_CURL_FORWARD_VOID(curl_global_cleanup, (void), ())
OMBRIX_CURL_FORWARD_VOID(curl_free, (void* p), (p))

OMBRIX_CURL_FORWARD(CURL*, curl_easy_init, (void), (), nullptr)
OMBRIX_CURL_FORWARD_VOID(curl_easy_cleanup, (CURL * h), (h))
OMBRIX_CURL_FORWARD(CURLcode, curl_easy_perform, (CURL * h), (h), CURLE_FAILED_INIT)
OMBRIX_CURL_FORWARD(CURLcode, curl_easy_pause, (CURL * h, int mask), (h, mask), CURLE_FAILED_INIT)
OMBRIX_CURL_FORWARD(const char*, curl_easy_strerror, (CURLcode rc), (rc), ombrix::libcurl::kMissing)

OMBRIX_CURL_FORWARD(curl_slist*, curl_slist_append, (curl_slist * list, const char* text), (list, text), nullptr)
OMBRIX_CURL_FORWARD_VOID(curl_slist_free_all, (curl_slist * list), (list))

OMBRIX_CURL_FORWARD(CURLM*, curl_multi_init, (void), (), nullptr)
OMBRIX_CURL_FORWARD(CURLMcode, curl_multi_cleanup, (CURLM * m), (m), CURLM_BAD_HANDLE)
OMBRIX_CURL_FORWARD(CURLMcode, curl_multi_add_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
OMBRIX_CURL_FORWARD(CURLMcode, curl_multi_remove_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
OMBRIX_CURL_FORWARD(CURLMcode, curl_multi_perform, (CURLM * m, int* running), (m, running), CURLM_BAD_HANDLE)
OMBRIX_CURL_FORWARD(CURLMcode, curl_multi_poll,
                    (CURLM * m, struct curl_waitfd* fds, unsigned int n, int timeout_ms, int* ready),
                    (m, fds, n, timeout_ms, ready), CURLM_BAD_HANDLE)
OMBRIX_CURL_FORWARD(CURLMcode, curl_multi_wakeup, (CURLM * m), (m), CURLM_BAD_HANDLE)
OMBRIX_CURL_FORWARD(CURLMsg*, curl_multi_info_read, (CURLM * m, int* left), (m, left), nullptr)
OMBRIX_CURL_FORWARD(const char*, curl_multi_strerror, (CURLMcode rc), (rc), ombrix::libcurl::kMissing)

OMBRIX_CURL_FORWARD(CURLU*, curl_url, (void), (), nullptr)
OMBRIX_CURL_FORWARD_VOID(curl_url_cleanup, (CURLU * u), (u))
OMBRIX_CURL_FORWARD(CURLUcode, curl_url_set, (CURLU * u, CURLUPart part, const char* text, unsigned int flags),
                    (u, part, text, flags), CURLUE_BAD_HANDLE)
OMBRIX_CURL_FORWARD(CURLUcode, curl_url_get, (CURLU * u, CURLUPart part, char** out, unsigned int flags),
                    (u, part, out, flags), CURLUE_BAD_HANDLE)
OMBRIX_CURL_FORWARD(const char*, curl_url_strerror, (CURLUcode rc), (rc), ombrix::libcurl::kMissing)

#undef OMBRIX_CURL_FORWARD
#undef OMBRIX_CURL_FORWARD_VOID

// libcurl declares these two with an enum before the "...", which clang flags for
// va_start; the declarations are curl.h's own and cannot change, and the enums
// are int-sized on every platform we build for.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The option's number tells the type of its one argument, as in libcurl itself.
extern "C" CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  static auto* const real = resolve<CURLcode(CURL*, CURLoption, ...)>("curl_easy_setopt");
  if (!real) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc{};
  if (option < CURLOPTTYPE_OBJECTPOINT)
    rc = real(h, option, va_arg(ap, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT)
    rc = real(h, option, va_arg(ap, void*));
  else if (option < CURLOPTTYPE_OFF_T)
    rc = real(h, option, va_arg(ap, void (*)()));
  else if (option < CURLOPTTYPE_BLOB)
    rc = real(h, option, va_arg(ap, curl_off_t));
  else
    rc = real(h, option, va_arg(ap, void*));
  va_end(ap);
  return rc;
}

// Every piece of information is written through the one pointer given.
extern "C" CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  static auto* const real = resolve<CURLcode(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
  if (!real) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode rc = real(h, info, va_arg(ap, void*));
  va_end(ap);
  return rc;
}
