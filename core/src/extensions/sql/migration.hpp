#pragma once
// One versioned schema change, applied at most once per database.
#include <cstdint>
#include <string>

namespace ombrix::ext::sql {

struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;  // a script of one or more statements; never changes once released
};

}  // namespace ombrix::ext::sql
