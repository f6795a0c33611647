#pragma once
// libcurl is loaded the first time the program calls one of its functions, not
// at start: with it come OpenSSL, GnuTLS (through librtmp), LDAP, SSH and more,
// several MiB that an idle program does not need. Code uses <curl/curl.h> as
// usual and links this target instead of libcurl; on_demand.cpp defines the
// functions the core calls and hands each call to the loaded library.

namespace ombrix::libcurl {

// True once libcurl has been loaded into this process.
bool loaded();

}  // namespace ombrix::libcurl
