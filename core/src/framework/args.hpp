#pragma once
// Reading command arguments from the page's JSON, with the reader's exact
// reasons. Every failure becomes "invalid args `{key}` for command `{cmd}`: {reason}".
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "framework/call.hpp"

namespace ombrix::args {

using Reason = std::string;

// What a JSON value is, in the reader's words ("floating point `600.5`", "string \"x\"", "map").
std::string describe(const Json& v);
Reason invalid_type(const Json& v, std::string_view expected);
Reason invalid_value(const Json& v, std::string_view expected);

// Value readers: a JSON value -> T, or the reason.
std::expected<std::string, Reason> as_string(const Json& v);
std::expected<bool, Reason> as_bool(const Json& v);
std::expected<std::int32_t, Reason> as_i32(const Json& v);
std::expected<std::uint32_t, Reason> as_u32(const Json& v);
std::expected<std::uint64_t, Reason> as_u64(const Json& v);
std::expected<std::size_t, Reason> as_usize(const Json& v);
std::expected<float, Reason> as_f32(const Json& v);

template <class T>
using ValueReader = std::expected<T, Reason> (*)(const Json&);

std::string failure(std::string_view cmd, std::string_view key, std::string_view reason);

// Looks up `key`; nullptr when missing. Fails for a raw byte body.
Result<const Json*> member(const fw::Call& call, std::string_view key);

// A required argument.
template <class T>
Result<T> required(const fw::Call& call, std::string_view key, ValueReader<T> read) {
  auto m = member(call, key);
  if (!m) return std::unexpected(m.error());
  if (!*m)
    return std::unexpected(
        failure(call.name, key, "command " + call.name + " missing required key " + std::string(key)));
  auto v = read(**m);
  if (!v) return std::unexpected(failure(call.name, key, v.error()));
  return std::move(*v);
}

// An argument that may be null: a missing key or JSON null gives no value.
template <class T>
Result<std::optional<T>> optional(const fw::Call& call, std::string_view key, ValueReader<T> read) {
  auto m = member(call, key);
  if (!m) return std::unexpected(m.error());
  if (!*m || (*m)->is_null()) return std::optional<T>{};
  auto v = read(**m);
  if (!v) return std::unexpected(failure(call.name, key, v.error()));
  return std::optional<T>(std::move(*v));
}

// Records: accepted as an object of their fields (any order, unknown members
// ignored) or as an array of the field values in declaration order.
template <class R>
struct Field {
  std::string_view name;
  std::function<std::optional<Reason>(const Json&, R&)> read;
  bool required = true;  // a field that may be left out keeps its default
};

// A field stored in `member` and read with `read`.
template <class R, class T>
Field<R> field(std::string_view name, T R::* member, ValueReader<T> read) {
  return {name, [member, read](const Json& v, R& r) -> std::optional<Reason> {
            auto got = read(v);
            if (!got) return got.error();
            r.*member = std::move(*got);
            return std::nullopt;
          }};
}

// A field that may be null or left out.
template <class R, class T>
Field<R> optional_field(std::string_view name, std::optional<T> R::* member, ValueReader<T> read) {
  return {name,
          [member, read](const Json& v, R& r) -> std::optional<Reason> {
            if (v.is_null()) return std::nullopt;
            auto got = read(v);
            if (!got) return got.error();
            r.*member = std::move(*got);
            return std::nullopt;
          },
          false};
}

// Reads a record; the first failure in the order the reader meets it wins.
template <class R>
std::expected<R, Reason> read_record(const Json& v, std::string_view name, const std::vector<Field<R>>& fields) {
  R out{};
  if (v.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= v.size())
        return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected struct " + std::string(name) +
                               " with " + std::to_string(fields.size()) + " elements");
      if (auto err = fields[i].read(v[i], out)) return std::unexpected(*err);
    }
    if (v.size() > fields.size())
      return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    return out;
  }
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct " + std::string(name)));
  std::vector<bool> seen(fields.size(), false);
  for (auto it = v.begin(); it != v.end(); ++it) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != it.key()) continue;
      if (seen[i]) return std::unexpected("duplicate field `" + std::string(fields[i].name) + "`");
      seen[i] = true;
      if (auto err = fields[i].read(it.value(), out)) return std::unexpected(*err);
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!seen[i] && fields[i].required) return std::unexpected("missing field `" + std::string(fields[i].name) + "`");
  return out;
}

}  // namespace ombrix::args
