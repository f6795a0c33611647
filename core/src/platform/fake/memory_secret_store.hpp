#pragma once
// An in-memory credential store for unit tests. `fail_with` makes every
// operation fail with that reason (a missing or locked keyring).
#include <map>
#include <mutex>

#include "platform/secret_store.hpp"

namespace ombrix::platform {

class MemorySecretStore final : public SecretStore {
 public:
  std::expected<void, std::string> save(const std::string& name, const std::string& value) override;
  std::expected<std::optional<std::string>, std::string> get(const std::string& name) override;
  std::expected<void, std::string> remove(const std::string& name) override;

  void fail_with(std::optional<std::string> reason);
  std::map<std::string, std::string> items() const;

 private:
  mutable std::mutex m_;
  std::map<std::string, std::string> items_;
  std::optional<std::string> fail_;
};

}  // namespace ombrix::platform
