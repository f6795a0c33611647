#pragma once
// Owning wrappers for libcurl's handles and the library's global set-up.
#include <curl/curl.h>

#include <memory>

namespace ombrix::ext::http {

struct EasyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiCleanup {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct UrlCleanup {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct SlistCleanup {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlFree {
  void operator()(char* s) const { curl_free(s); }
};

using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;
using CurlString = std::unique_ptr<char, CurlFree>;

// Holds libcurl's global state for as long as it lives (the library counts users).
class CurlGlobal {
 public:
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

}  // namespace ombrix::ext::http
