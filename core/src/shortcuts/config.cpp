#include "shortcuts/config.hpp"

namespace ombrix::shortcuts {
namespace {

std::expected<ShortcutBinding, args::Reason> read_binding(const Json& v) {
  static const std::vector<args::Field<ShortcutBinding>> fields = {
      args::field<ShortcutBinding, std::string>("action", &ShortcutBinding::action, args::as_string),
      args::field<ShortcutBinding, std::string>("key", &ShortcutBinding::key, args::as_string),
      args::field<ShortcutBinding, bool>("enabled", &ShortcutBinding::enabled, args::as_bool),
  };
  return args::read_record(v, "ShortcutBinding", fields);
}

std::optional<args::Reason> read_bindings(const Json& v, ShortcutsConfig& out) {
  if (!v.is_object()) return args::invalid_type(v, "a map");
  out.bindings.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto binding = read_binding(it.value());
    if (!binding) return binding.error();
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
