/*
 * Carries values between JSON and SQLite. bind_values works out which array element each parameter
 * slot wants, checks the count, and lets bind_one choose the SQLite type. row_object goes the
 * other way for the row a statement currently stands on, so it needs a step that has just produced
 * one.
 */
#include "extensions/sql/values.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/result.hpp"

namespace ombrix::ext::sql {
namespace {

// The position a parameter name asks for ("$3" → 2), when it is numbered.
std::optional<std::size_t> numbered_position(const char* name) {
  if (!name) return std::nullopt;
  std::string_view n(name);
  if (n.size() < 2 || (n[0] != '$' && n[0] != ':' && n[0] != '@' && n[0] != '?')) return std::nullopt;
  std::size_t number = 0;
  for (char c : n.substr(1)) {
    // A character other than a digit makes this a plain name such as ":id", which takes the value
    // at its own slot. The limit is tested before each multiplication, so `number` stays at or
    // below 10,000,009 and cannot overflow.
    if (c < '0' || c > '9' || number > 1'000'000) return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  // Positions count from 1, so "$0" is treated as not numbered; subtracting 1 from it would wrap
  // around.
  if (number == 0) return std::nullopt;
  return number - 1;
}

int bind_one(sqlite3_stmt* stmt, int slot, const Json& v, std::string& why) {
  switch (v.type()) {
    case Json::value_t::null:
      return sqlite3_bind_null(stmt, slot);
    case Json::value_t::boolean:
      return sqlite3_bind_int64(stmt, slot, v.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return sqlite3_bind_int64(stmt, slot, v.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      // SQLite integers are signed: 9223372036854775807 still fits, while 9223372036854775808
      // would turn negative in the cast and is refused.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        why = "is an integer beyond the 64-bit range";
        return SQLITE_RANGE;
      }
      return sqlite3_bind_int64(stmt, slot, static_cast<std::int64_t>(u));
    }
    case Json::value_t::number_float:
      return sqlite3_bind_double(stmt, slot, v.get<double>());
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on how
      // long `values` lives.
      return sqlite3_bind_text64(stmt, slot, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
      auto text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
      // `text` ends with this block, so the copy made under SQLITE_TRANSIENT is essential here.
      return sqlite3_bind_text64(stmt, slot, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

// Text as SQLite holds it; bytes that are not UTF-8 become U+FFFD so that the
// answer can always be written as JSON.
Json text_value(const unsigned char* p, int n) {
  const char* s = reinterpret_cast<const char*>(p);
  std::string text(s ? s : "", static_cast<std::size_t>(n));
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return Json(std::move(text));
  // Invalid bytes (or embedded NULs, which GLib also rejects): let the JSON
  // writer decide which is which.
  return Json::parse(Json(std::move(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

Result<> bind_values(sqlite3_stmt* stmt, const Json& values) {
  if (!values.is_array()) return std::unexpected("query values must be an array");
  const int slots = sqlite3_bind_parameter_count(stmt);
  // One more than the highest position asked for, which may differ from the slot count. In "a = $2
  // AND b = $1", slot 1 asks for position 1 and slot 2 for position 0, so two values are needed; a
  // lone "$3" has one slot but needs three.
  std::size_t needed = 0;
  for (int slot = 1; slot <= slots; ++slot) {
    auto position =
        numbered_position(sqlite3_bind_parameter_name(stmt, slot)).value_or(static_cast<std::size_t>(slot - 1));
    needed = std::max(needed, position + 1);
  }
  if (needed != values.size())
    return std::unexpected(fmt::format("the query takes {} values but {} were given", needed, values.size()));
  for (int slot = 1; slot <= slots; ++slot) {
    auto position =
        numbered_position(sqlite3_bind_parameter_name(stmt, slot)).value_or(static_cast<std::size_t>(slot - 1));
    std::string why;
    // The count check above keeps `position` inside the array, which this unchecked index relies
    // on.
    if (int rc = bind_one(stmt, slot, values[position], why); rc != SQLITE_OK) {
      if (why.empty()) why = sqlite3_errstr(rc);
      return std::unexpected(fmt::format("value {} of the query {}", position + 1, why));
    }
  }
  return {};
}

Json row_object(sqlite3_stmt* stmt) {
  Json row = Json::object();
  const int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    // Columns that share a name share this cell, so the last one wins; an alias in the query keeps
    // both.
    Json& cell = row[name ? name : ""];
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER:
        cell = static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        break;
      case SQLITE_FLOAT:
        cell = sqlite3_column_double(stmt, i);
        break;
      case SQLITE_TEXT: {
        // The text is fetched before its length, because fetching may convert it to UTF-8 and
        // change the number of bytes.
        const unsigned char* p = sqlite3_column_text(stmt, i);
        cell = text_value(p, sqlite3_column_bytes(stmt, i));
        break;
      }
      case SQLITE_BLOB: {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
        const int n = sqlite3_column_bytes(stmt, i);
        cell = Json::array();
        for (int k = 0; k < n; ++k) cell.push_back(p[k]);
        break;
      }
      default:
        cell = nullptr;
    }
  }
  return row;
}

}  // namespace ombrix::ext::sql
