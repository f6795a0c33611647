#pragma once
// The system's credential store: one secret text per item name, kept apart
// from every other application's items. Real: libsecret (Secret Service);
// fake: in memory.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace ombrix::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Saves or replaces the item `name`. The error is a reason without the value.
  virtual Result<> save(const std::string& name, const std::string& value) = 0;
  // The item's value; no value when there is no such item. A store that cannot
  // be read (no Secret Service, locked keyring) is an error, never "no item".
  virtual Result<std::optional<std::string>> get(const std::string& name) = 0;
  // Removes the item; removing an absent item succeeds.
  virtual Result<> remove(const std::string& name) = 0;
};

}  // namespace ombrix::platform
