#pragma once
// The schema of "sqlite:ombrix.db": system prompts and the conversation history.
#include <vector>

#include "extensions/sql/migration.hpp"

namespace ombrix {

// Versions 1 and 2, in ascending order. Their texts are fixed for good: a
// database records each text's checksum and refuses a changed one.
std::vector<ext::sql::Migration> database_migrations();

}  // namespace ombrix
