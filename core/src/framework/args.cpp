/*
 * Turns JSON argument values into C++ values, or into a text that says what was found and what was
 * expected. The as_ readers return a bare reason and know nothing of the call. The header's
 * required and optional templates get the value from member, pass it to a reader, and use failure
 * to add the key and command name to the reason. The integer readers share one template, so they
 * differ only in range and in the type name shown.
 */
#include "framework/args.hpp"

#include <fmt/format.h>

#include <limits>

#include "base/result.hpp"

namespace ombrix::args {
namespace {

// A whole double prints without a fraction, so 3.0 comes out as "3" and gets ".0" to keep it apart
// from an integer. Text such as "1e+20", "inf" or "nan" already holds one of the searched letters
// and stays as it is.
std::string float_text(double d) {
  std::string s = fmt::format("{}", d);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

template <class T>
std::expected<T, Reason> integer(const Json& v, std::string_view expected) {
  // The unsigned test must come first, because is_number_integer is also true for unsigned
  // numbers. A number outside T's range is an invalid value; anything that is not an integer, 3.0
  // included, is an invalid type.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::unexpected(invalid_value(v, expected));
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // Negatives must go before the cast below: -1 would turn into the largest 64-bit value,
      // which passes the range test when T is that wide.
      if (i < 0) return std::unexpected(invalid_value(v, expected));
      if (static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max())
        return std::unexpected(invalid_value(v, expected));
    } else {
      if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
        return std::unexpected(invalid_value(v, expected));
    }
    return static_cast<T>(i);
  }
  return std::unexpected(invalid_type(v, expected));
}

}  // namespace

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case Json::value_t::string:
      // Dumping as JSON adds the quotes and escapes inner ones, so the text stays readable inside
      // the message.
      return "string " + Json(v.get<std::string>()).dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Reason invalid_type(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}
Reason invalid_value(const Json& v, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(v), expected);
}

std::expected<std::string, Reason> as_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}
std::expected<bool, Reason> as_bool(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}
std::expected<std::int32_t, Reason> as_i32(const Json& v) { return integer<std::int32_t>(v, "i32"); }
std::expected<std::uint32_t, Reason> as_u32(const Json& v) { return integer<std::uint32_t>(v, "u32"); }
std::expected<std::uint64_t, Reason> as_u64(const Json& v) { return integer<std::uint64_t>(v, "u64"); }
std::expected<std::size_t, Reason> as_usize(const Json& v) { return integer<std::size_t>(v, "usize"); }
// Integers are accepted too, so 2 reads as 2.0.
std::expected<float, Reason> as_f32(const Json& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f32"));
  return v.get<float>();
}

std::string failure(std::string_view cmd, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, cmd, reason);
}

// The pointer leads into call.args, so it must not outlive the call or a change to its arguments.
// A JSON body that is not an object counts as empty, which makes each key missing rather than an
// error.
Result<const Json*> member(const fw::Call& call, std::string_view key) {
  if (std::holds_alternative<fw::RawBytes>(call.args))
    return std::unexpected(failure(call.name, key,
                                   fmt::format("command {} expected a value for key {} but the IPC call used a "
                                               "bytes payload",
                                               call.name, key)));
  const Json& obj = fw::args_object(call.args);
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace ombrix::args
