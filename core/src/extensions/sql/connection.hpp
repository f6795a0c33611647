#pragma once
// One database of the bridge: its file, its migrations, and the thread that
// runs its statements one after another in the order they arrived.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "extensions/sql/database.hpp"
#include "extensions/sql/migration.hpp"
#include "framework/serial_worker.hpp"

namespace ombrix::ext::sql {

class Connection {
 public:
  Connection(std::string name, std::filesystem::path file, std::vector<Migration> migrations);
  // Finishes the jobs already posted, then closes the file.
  ~Connection() = default;

  // Runs `job` on the connection's thread after every job posted before it.
  void post(std::function<void(Connection&)> job);

  // Creates the folder and the file when missing, opens it and applies the
  // pending migrations, unless an earlier call did. Connection thread only.
  Result<> open();
  // The open database, or null before open() succeeded. Connection thread only.
  Database* database() { return db_ ? &*db_ : nullptr; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::filesystem::path file_;
  std::vector<Migration> migrations_;
  std::optional<Database> db_;
  fw::SerialWorker worker_;  // last: joined before the database closes
};

}  // namespace ombrix::ext::sql
