/*
 * Keeps secrets in a map behind a mutex. While a failure reason is set, save, get and remove
 * return it before touching the map, so stored values survive and reappear once it is cleared.
 */
#include "platform/fake/memory_secret_store.hpp"

#include "base/result.hpp"

namespace ombrix::platform {

Result<> MemorySecretStore::save(const std::string& name, const std::string& value) {
  std::lock_guard lock(m_);
  if (fail_) return std::unexpected(*fail_);
  items_[name] = value;
  return {};
}

Result<std::optional<std::string>> MemorySecretStore::get(const std::string& name) {
  std::lock_guard lock(m_);
  if (fail_) return std::unexpected(*fail_);
  auto it = items_.find(name);
  // An unknown name is a success with no value, distinct from a store that failed.
  if (it == items_.end()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second);
}

Result<> MemorySecretStore::remove(const std::string& name) {
  std::lock_guard lock(m_);
  if (fail_) return std::unexpected(*fail_);
  items_.erase(name);
  return {};
}

void MemorySecretStore::fail_with(std::optional<std::string> reason) {
  std::lock_guard lock(m_);
  fail_ = std::move(reason);
}

// Returns a copy and ignores the failure reason, so a test can inspect the contents even then.
std::map<std::string, std::string> MemorySecretStore::items() const {
  std::lock_guard lock(m_);
  return items_;
}

}  // namespace ombrix::platform
