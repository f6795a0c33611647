/*
 * Parses the front end's shortcut configuration from JSON, from the outer record down to single
 * keys. The first error ends the reading and is returned as the reason, so a caller gets a whole
 * configuration or none. Size limits are enforced along the way.
 */
#include "shortcuts/config.hpp"

#include <fmt/format.h>

namespace ombrix::shortcuts {
namespace {

std::expected<std::string, args::Reason> read_key(const Json& v) {
  auto key = args::as_string(v);
  // Counts bytes, not characters: 256 pass, 257 fail. A value that isn't a string skips this test
  // and keeps the reader's own error.
  if (key && key->size() > kMaxKeyLength)
    return std::unexpected(
        fmt::format("a shortcut key is at most {} bytes long, this one is {}", kMaxKeyLength, key->size()));
  return key;
}

std::expected<ShortcutBinding, args::Reason> read_binding(const Json& v) {
  static const std::vector<args::Field<ShortcutBinding>> fields = {
      args::field<ShortcutBinding, std::string>("action", &ShortcutBinding::action, args::as_string),
      args::field<ShortcutBinding, std::string>("key", &ShortcutBinding::key, read_key),
      args::field<ShortcutBinding, bool>("enabled", &ShortcutBinding::enabled, args::as_bool),
  };
  return args::read_record(v, "ShortcutBinding", fields);
}

std::optional<args::Reason> read_bindings(const Json& v, ShortcutsConfig& out) {
  if (!v.is_object()) return args::invalid_type(v, "a map");
  // Tested before the entries are read, so an oversized map costs no parsing.
  if (v.size() > kMaxBindings)
    return fmt::format("a shortcut configuration holds at most {} bindings, this one holds {}", kMaxBindings, v.size());
  out.bindings.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto binding = read_binding(it.value());
    if (!binding) return binding.error();
    // The map's key names the action here; the record's own `action` field is kept but not
    // compared with it.
    out.bindings.emplace_back(it.key(), std::move(*binding));
  }
  return std::nullopt;
}

}  // namespace

std::expected<ShortcutsConfig, args::Reason> read_shortcuts_config(const Json& v) {
  static const std::vector<args::Field<ShortcutsConfig>> fields = {{"bindings", read_bindings}};
  return args::read_record(v, "ShortcutsConfig", fields);
}

}  // namespace ombrix::shortcuts
