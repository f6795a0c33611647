// Values a page binds to a statement, and the row read back: the first byte
// picks the statement, the rest is the JSON array of values.
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.hpp"
#include "extensions/sql/values.hpp"

using namespace ombrix;

namespace {
constexpr std::array kStatements = {
    "SELECT ?1 AS a, ?2 AS b", "SELECT $1 AS a, :2 AS b, @3 AS c", "SELECT ? AS a", "SELECT 1", "SELECT ?3, ?1",
};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Json values = Json::parse(text, nullptr, false);
  if (values.is_discarded()) return 0;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 0;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(raw, kStatements[data[0] % kStatements.size()], -1, &stmt, nullptr) == SQLITE_OK) {
    if (ext::sql::bind_values(stmt, values) && sqlite3_step(stmt) == SQLITE_ROW)
      (void)ext::sql::row_object(stmt).dump();
  }
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  return 0;
}
