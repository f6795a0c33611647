#pragma once
// A self-signed certificate for 127.0.0.1, made with the openssl tool for
// this test run only. Clients trust it by naming `certificate` as their CA file.
#include <filesystem>

#include "support/loopback_http_server.hpp"
#include "support/scratch_dir.hpp"

namespace ombrix::test {

class TestCertificate {
 public:
  TestCertificate();
  std::filesystem::path certificate() const { return dir_ / "cert.pem"; }
  std::filesystem::path key() const { return dir_ / "key.pem"; }
  TlsFiles files() const { return {certificate().string(), key().string()}; }

 private:
  ScratchDir dir_;
};

}  // namespace ombrix::test
