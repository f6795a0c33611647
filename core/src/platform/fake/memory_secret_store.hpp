#pragma once
// An in-memory credential store for unit tests. `fail_with` makes every
// operation fail with that reason (a missing or locked keyring).
#include <map>
#include <mutex>

#include "base/result.hpp"
#include "platform/secret_store.hpp"

namespace ombrix::platform {

class MemorySecretStore final : public SecretStore {
 public:
  Result<> save(const std::string& name, const std::string& value) override;
  Result<std::optional<std::string>> get(const std::string& name) override;
  Result<> remove(const std::string& name) override;

  void fail_with(std::optional<std::string> reason);
  std::map<std::string, std::string> items() const;

 private:
  mutable std::mutex m_;
  std::map<std::string, std::string> items_;
  std::optional<std::string> fail_;
};

}  // namespace ombrix::platform
