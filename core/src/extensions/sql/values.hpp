#pragma once
// JSON values in and out of SQLite statements.
#include <sqlite3.h>

#include <expected>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace ombrix::ext::sql {

// Binds `values` (a JSON array) to the statement's parameters. Numbered
// parameters ("$1", ":1", "@1", "?1") take the value at that position, the
// others the value at their own position. Integers are bound as 64-bit
// integers, other numbers as doubles, booleans as 0/1, arrays and objects as
// their JSON text. The number of values must match the statement's.
Result<> bind_values(sqlite3_stmt* stmt, const Json& values);

// The current row as an object from column name to value: INTEGER as a
// 64-bit integer, REAL as a float, TEXT as a string, BLOB as an array of byte
// values, NULL as null.
Json row_object(sqlite3_stmt* stmt);

}  // namespace ombrix::ext::sql
