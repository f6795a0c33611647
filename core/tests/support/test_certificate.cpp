/*
 * Has the openssl tool write a one-day key and certificate into the scratch folder; a failing run
 * throws.
 */
#include "support/test_certificate.hpp"

#include <stdexcept>

namespace ombrix::test {

TestCertificate::TestCertificate() {
  // -nodes leaves the key unencrypted, so a server can load it without a passphrase.
  int rc = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key().string(), "-out", certificate().string()},
                       true);
  if (rc != 0) throw std::runtime_error("openssl could not make the test certificate");
}

}  // namespace ombrix::test
