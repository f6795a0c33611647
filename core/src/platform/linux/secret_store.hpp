#pragma once
// Credential items in the Secret Service (gnome-keyring, KWallet) through
// libsecret's synchronous API. Our own schema with the single attribute
// "name": searches never match another application's items. No plaintext
// fallback: when the service is missing or locked, calls fail.
//
// Blocking: call from one worker thread, never from the main loop.
#include "base/result.hpp"
#include "platform/secret_store.hpp"

namespace ombrix::platform {

inline constexpr const char* kCredentialSchemaName = "com.kestrelwood.ombrix.Credential";

// The store a user has: the Secret Service of the session.
std::unique_ptr<SecretStore> make_system_secret_store();

class LibsecretStore final : public SecretStore {
 public:
  Result<> save(const std::string& name, const std::string& value) override;
  Result<std::optional<std::string>> get(const std::string& name) override;
  Result<> remove(const std::string& name) override;
};

}  // namespace ombrix::platform
