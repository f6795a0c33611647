#pragma once
// Owning wrappers for libcurl's handles and the library's global set-up,
// for every user of libcurl (the fetch bridge, the model downloads).
#include <curl/curl.h>

#include "base/handle.hpp"

namespace ombrix::libcurl {

using EasyHandle = Handle<CURL, curl_easy_cleanup>;
using MultiHandle = Handle<CURLM, curl_multi_cleanup>;
using UrlHandle = Handle<CURLU, curl_url_cleanup>;
using Slist = Handle<curl_slist, curl_slist_free_all>;
using CurlString = Handle<char, curl_free>;

// Holds libcurl's global state for as long as it lives (the library counts users).
class CurlGlobal {
 public:
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

}  // namespace ombrix::libcurl
