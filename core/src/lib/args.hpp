#pragma once
// Reading command arguments from the page's JSON, with the reader's exact
// reasons. Every failure becomes "invalid args `{key}` for command `{cmd}`: {reason}".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/call.hpp"
#include "framework/json.hpp"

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
std::expected<const Json*, std::string> member(const fw::Call& call, std::string_view key);

// A required argument.
template <class T>
std::expected<T, std::string> required(const fw::Call& call, std::string_view key, ValueReader<T> read) {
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
std::expected<std::optional<T>, std::string> optional(const fw::Call& call, std::string_view key,
                                                      ValueReader<T> read) {
  auto m = member(call, key);
  if (!m) return std::unexpected(m.error());
  if (!*m || (*m)->is_null()) return std::optional<T>{};
  auto v = read(**m);
  if (!v) return std::unexpected(failure(call.name, key, v.error()));
  return std::optional<T>(std::move(*v));
}

// Records: accepted as an object of their fields or an array of the field
// values in declaration order. `Fields` reads each field through `field()`.
class RecordReader {
 public:
  RecordReader(const Json& v, std::string_view name, std::size_t field_count);
  // The reason the record as a whole cannot be read (wrong JSON type, wrong length).
  const std::optional<Reason>& shape_error() const { return shape_error_; }

  template <class T>
  std::expected<T, Reason> field(std::size_t index, std::string_view fname, ValueReader<T> read) {
    const Json* f = nullptr;
    if (value_.is_array()) {
      f = &value_[index];
    } else {
      auto it = value_.find(fname);
      if (it == value_.end()) return std::unexpected("missing field `" + std::string(fname) + "`");
      f = &*it;
    }
    return read(*f);
  }

 private:
  const Json& value_;
  std::optional<Reason> shape_error_;
};

}  // namespace ombrix::args
