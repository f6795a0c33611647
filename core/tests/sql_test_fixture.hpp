/*
 * Gives each test a folder of its own and an app that can be stopped and started again on it.
 * start() builds the app and registers the SQL extension, and the helpers then send their
 * operations through call(), which needs a running app. The folder outlives stop(), so a later
 * start() finds the database as it was left, unless the test removes it.
 */
#pragma once
// A bridge on a real SQLite file in a temporary config folder, driven through
// the framework as pages drive it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "extensions/sql/sql_extension.hpp"
#include "lib/migrations.hpp"
#include "support/headless_app.hpp"

namespace ombrix::ext::sql::testing {

// The grants hold for the window "main" alone, which is why call() uses that label by default.
inline fw::PermissionTables sql_permissions() {
  return ombrix::test::admitting(
      {"plugin:sql|load", "plugin:sql|execute", "plugin:sql|select", "plugin:sql|execute_batch", "plugin:sql|close"});
}

class SqlBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the string has to be writable and
    // holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-sql-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The app is destroyed before the folder that holds its database.
    stop();
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path config_dir() const { return dir_ / "config"; }
  std::filesystem::path db_file() const { return config_dir() / "ombrix.db"; }

  // One program start: a new app whose bridge preloads "sqlite:ombrix.db".
  Result<> start(std::vector<Migration> migrations = database_migrations(), bool preload = true) {
    stop();
    app_.emplace(ombrix::test::AppSetup{.permissions = sql_permissions()});
    // The migrations are registered under the database's name whether or not it is preloaded; the
    // preload list starts empty and is filled below.
    SqlConfig config{config_dir(), {{"sqlite:ombrix.db", std::move(migrations)}}, {}};
    if (preload) config.preload = {"sqlite:ombrix.db"};
    // A failed registration is returned to the test, and app_ stays set until the next stop().
    return register_sql(app_->app, std::move(config));
  }
  // Does nothing when no app is running, so it may be called twice.
  void stop() { app_.reset(); }

  // Sends one call from "main" and waits for its answer.
  fw::Outcome call(const std::string& op, Json args, const std::string& window = "main") {
    return app_->outcome(op, std::move(args), window);
  }
  // A refusal marks the test as failed but does not end it; the caller then gets a null value.
  Json ok(const std::string& op, Json args) {
    auto r = call(op, std::move(args));
    EXPECT_TRUE(r.has_value()) << op << ": " << r.error();
    return r.value_or(Json());
  }
  // The rejection has to be a JSON string, as get throws for another type. An unexpected success
  // fails the test and gives an empty text.
  std::string err(const std::string& op, Json args) {
    auto r = call(op, std::move(args));
    EXPECT_FALSE(r.has_value()) << op << " answered " << r.value_or(Json()).dump();
    return r.has_value() ? std::string() : r.error().get<std::string>();
  }

  // Hands back the raw outcome so that a test can expect a failure, whereas select() treats one as
  // a test failure.
  fw::Outcome execute(const std::string& query, Json values = Json::array()) {
    return call("plugin:sql|execute", {{"db", "sqlite:ombrix.db"}, {"query", query}, {"values", std::move(values)}});
  }
  Json select(const std::string& query, Json values = Json::array()) {
    return ok("plugin:sql|select", {{"db", "sqlite:ombrix.db"}, {"query", query}, {"values", std::move(values)}});
  }

  std::filesystem::path dir_;
  std::optional<ombrix::test::HeadlessApp> app_;  // the running program, between start() and stop()
};

}  // namespace ombrix::ext::sql::testing
