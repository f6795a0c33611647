/*
 * Lets pages use the SQLite database through five registered operations. A handler takes the
 * arguments out of the call, checks them and finds the connection in the shared Bridge; the SQL
 * work is then posted to that connection, which also sends the reply. Argument errors and unknown
 * names are answered at once, without reaching the database. A connection has to be made by a load
 * or a preload before the other operations find it, and close takes it out of the Bridge again.
 */
#include "extensions/sql/sql_extension.hpp"

#include <fmt/format.h>

#include <future>
#include <memory>

#include "base/result.hpp"
#include "extensions/sql/connection.hpp"
#include "framework/app.hpp"

namespace ombrix::ext::sql {
namespace {

// The file's name inside the config folder. Pages pass kDatabaseName instead, a separate constant
// that is compared but not parsed for the file name.
constexpr std::string_view kFileName = "ombrix.db";
// The largest select answer a page gets, as JSON text.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

// The one rule for which databases exist and where their files are.
Result<std::filesystem::path> database_file(const std::filesystem::path& config_dir, std::string_view db) {
  // The name must match exactly, and the path is then built from the config folder and a constant,
  // so no text from a page becomes part of it.
  if (db != kDatabaseName)
    return std::unexpected(fmt::format("database {} is not allowed: only {} can be loaded", db, kDatabaseName));
  return config_dir / kFileName;
}

std::string not_loaded(std::string_view db) { return fmt::format("database {} is not loaded", db); }

Json result_json(const QueryResult& r) {
  return {{"rowsAffected", r.rows_affected}, {"lastInsertId", r.last_insert_id}};
}

using Written = Result<std::string>;  // an answer as JSON text, or the error

// With the default error handler dump throws on a string that is not valid UTF-8; `replace` writes
// U+FFFD for the bad bytes instead.
Written written(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// ---- arguments ----

std::string invalid_arg(std::string_view op, std::string_view key, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, op, why);
}

// The call's arguments, taken out of it: each operation reads them once, and
// moving the texts out instead of copying them keeps a call of megabytes
// cheap on the main thread.
Json take_args(fw::ExtensionCall& ec) {
  // Only the arguments are moved out, so the handlers can still use ec.call.reply afterwards.
  // Arguments that are not an object become an empty one, and the first required key is then
  // reported as missing.
  if (auto* j = std::get_if<Json>(&ec.call.args); j && j->is_object()) return std::move(*j);
  return Json::object();
}

// The pointer answered here points into `args`, so it is good only while `args` lives and the
// member stays in place.
Result<Json*> member_arg(Json& args, std::string_view op, const char* key) {
  auto it = args.find(key);
  // A load without "db" answers: invalid args `db` for command `load`: command load missing
  // required key db.
  if (it == args.end())
    return std::unexpected(invalid_arg(op, key, fmt::format("command {} missing required key {}", op, key)));
  return &*it;
}

Result<std::string> string_arg(Json& args, std::string_view op, const char* key) {
  auto member = member_arg(args, op, key);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_string()) return std::unexpected(invalid_arg(op, key, "expected a string"));
  // Moves the text out of `args`, so the same key must not be read a second time.
  return std::move((*member)->get_ref<std::string&>());
}

Result<Json*> array_arg(Json& args, std::string_view op, const char* key) {
  auto member = member_arg(args, op, key);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_array()) return std::unexpected(invalid_arg(op, key, "expected an array"));
  return *member;
}

// Takes "query" and "values" out of `args` and leaves the other members alone. The handlers rely
// on this: they call it first, and on_database then reads "db" from the same object. When both the
// query and the name are missing, the query is thus the one reported.
Result<Statement> statement_arg(Json& args, std::string_view op) {
  auto query = string_arg(args, op, "query");
  if (!query) return std::unexpected(query.error());
  auto values = array_arg(args, op, "values");
  if (!values) return std::unexpected(values.error());
  return Statement{std::move(*query), std::move(**values)};
}

Result<std::vector<Statement>> batch_arg(Json& args, std::string_view op) {
  auto list = array_arg(args, op, "statements");
  if (!list) return std::unexpected(list.error());
  std::vector<Statement> statements;
  statements.reserve((*list)->size());
  for (std::size_t i = 0; i < (*list)->size(); ++i) {
    Json& item = (**list)[i];
    if (!item.is_object())
      return std::unexpected(invalid_arg(op, "statements", fmt::format("statement {} is not an object", i + 1)));
    auto s = statement_arg(item, op);
    // Wraps the inner error with the statement's place counted from 1, so a fault in the second
    // entry reads "statement 2: ...".
    if (!s) return std::unexpected(invalid_arg(op, "statements", fmt::format("statement {}: {}", i + 1, s.error())));
    statements.push_back(std::move(*s));
  }
  return statements;
}

// ---- the bridge ----

class Bridge {
 public:
  explicit Bridge(SqlConfig config) : config_(std::move(config)) {}

  // The connection of a database name, made (not yet opened) when missing.
  Result<std::shared_ptr<Connection>> connect(std::string_view db) {
    // A repeated load gets the connection that is already there, even one whose open failed, and
    // the load handler then asks it to open again.
    if (auto it = connections_.find(db); it != connections_.end()) return it->second;
    auto file = database_file(config_.config_dir, db);
    if (!file) return std::unexpected(file.error());
    std::vector<Migration> migrations;
    // The list is copied, not moved, because a load after a close builds a new connection and
    // needs the same migrations again. A name without an entry gets an empty list.
    if (auto m = config_.migrations.find(std::string(db)); m != config_.migrations.end()) migrations = m->second;
    auto conn = std::make_shared<Connection>(std::string(db), std::move(*file), std::move(migrations));
    connections_.emplace(std::string(db), conn);
    return conn;
  }

  std::shared_ptr<Connection> find(std::string_view db) const {
    auto it = connections_.find(db);
    return it == connections_.end() ? nullptr : it->second;
  }

  // Removes the connection from the map and hands its reference to the caller. From then on find
  // answers null for that name, while the connection itself lives until the caller lets go.
  std::shared_ptr<Connection> take(std::string_view db) {
    auto it = connections_.find(db);
    if (it == connections_.end()) return nullptr;
    auto conn = std::move(it->second);
    connections_.erase(it);
    return conn;
  }

 private:
  SqlConfig config_;
  // std::less<> allows lookups by string_view without building a string first.
  std::map<std::string, std::shared_ptr<Connection>, std::less<>> connections_;  // main thread only
};

// Runs `body`; the page gets an answer even when it throws (out of memory).
template <class Body>
void answering(const fw::Reply& reply, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    reply.err(fmt::format("database operation failed: {}", e.what()));
  }
}

// Runs `work` on the open database named by the call's "db", answering its
// result. The answer is written as JSON text there, on the database's thread.
template <class Work>
void on_database(Bridge& bridge, const fw::ExtensionCall& ec, Json& args, std::string_view op, Work work) {
  const auto& reply = ec.call.reply;
  auto db = string_arg(args, op, "db");
  if (!db) return reply.err(db.error());
  auto conn = bridge.find(*db);
  if (!conn) return reply.err(not_loaded(*db));
  // The reply and the work are captured by value because the handler's `ec` and `args` are gone
  // once it returns, which may be before this runs.
  conn->post([reply, work = std::move(work)](Connection& c) {
    answering(reply, [&] {
      // Being in the map does not mean being open: connect adds the connection before its open has
      // run, and that open may fail. A null database therefore gets the same answer as an unknown
      // name.
      Database* d = c.database();
      if (!d) return reply.err(not_loaded(c.name()));
      Written answer = work(*d);
      if (answer)
        reply.ok_json_text(std::move(*answer));
      else
        reply.err(std::move(answer.error()));
    });
  });
}

// App::handle_call finds a handler by its exact name, after its nesting check and the permission
// check, so neither is repeated here. Each handler holds a shared_ptr, which keeps the Bridge
// alive after register_sql returns.
void add_operations(fw::App& app, const std::shared_ptr<Bridge>& bridge) {
  app.add_extension_op("plugin:sql|load", [bridge](fw::App&, fw::ExtensionCall ec) {
    const auto& reply = ec.call.reply;
    Json args = take_args(ec);
    auto db = string_arg(args, "load", "db");
    if (!db) return reply.err(db.error());
    auto conn = bridge->connect(*db);
    if (!conn) return reply.err(conn.error());
    (*conn)->post([reply](Connection& c) {
      answering(reply, [&] {
        if (auto opened = c.open(); !opened) return reply.err(opened.error());
        reply.ok(c.name());
      });
    });
  });

  app.add_extension_op("plugin:sql|execute", [bridge](fw::App&, fw::ExtensionCall ec) {
    Json args = take_args(ec);
    auto s = statement_arg(args, "execute");
    if (!s) return ec.call.reply.err(s.error());
    on_database(*bridge, ec, args, "execute", [s = std::move(*s)](Database& d) -> Written {
      auto r = d.execute(s.query, s.values);
      if (!r) return std::unexpected(r.error());
      return written(result_json(*r));
    });
  });

  app.add_extension_op("plugin:sql|select", [bridge](fw::App&, fw::ExtensionCall ec) {
    Json args = take_args(ec);
    auto s = statement_arg(args, "select");
    if (!s) return ec.call.reply.err(s.error());
    // select_json_text already gives JSON text, so unlike the other operations this one does not
    // go through written().
    on_database(*bridge, ec, args, "select",
                [s = std::move(*s)](Database& d) { return d.select_json_text(s.query, s.values, kMaxAnswerBytes); });
  });

  app.add_extension_op("plugin:sql|execute_batch", [bridge](fw::App&, fw::ExtensionCall ec) {
    Json args = take_args(ec);
    auto list = batch_arg(args, "execute_batch");
    if (!list) return ec.call.reply.err(list.error());
    on_database(*bridge, ec, args, "execute_batch", [list = std::move(*list)](Database& d) -> Written {
      auto results = d.execute_batch(list);
      if (!results) return std::unexpected(results.error());
      Json out = Json::array();
      for (const auto& r : *results) out.push_back(result_json(r));
      return written(out);
    });
  });

  app.add_extension_op("plugin:sql|close", [bridge](fw::App& a, fw::ExtensionCall ec) {
    const auto& reply = ec.call.reply;
    Json args = take_args(ec);
    auto db = string_arg(args, "close", "db");
    if (!db) return reply.err(db.error());
    auto conn = bridge->take(*db);
    if (!conn) return reply.err(not_loaded(*db));
    // Closing waits for the statements already sent; do that off the main thread.
    a.runtime().spawn([conn = std::move(conn), reply](std::stop_token) mutable {
      // take() has already removed the map's reference, so this drops the one carried here. The
      // reply comes after it, so that the page hears of the close only once the wait is over.
      conn.reset();
      reply.ok(true);
    });
  });
}

}  // namespace

Result<> register_sql(fw::App& app, SqlConfig config) {
  // Copied before `config` is moved into the Bridge on the next line.
  auto preload = config.preload;
  auto bridge = std::make_shared<Bridge>(std::move(config));
  for (const auto& db : preload) {
    auto conn = bridge->connect(db);
    if (!conn) return std::unexpected(conn.error());
    // The posted lambda refers to this local promise, so the wait on `result` must stay within the
    // same turn of the loop. The wait also makes the databases open one after another, and the
    // first failure ends the start.
    std::promise<Result<>> opened;
    auto result = opened.get_future();
    (*conn)->post([&opened](Connection& c) { opened.set_value(c.open()); });
    if (auto r = result.get(); !r) return std::unexpected(r.error());
  }
  // Comes last, so the operations exist only once every preloaded database is open; after a
  // failure none is registered.
  add_operations(app, bridge);
  return {};
}

}  // namespace ombrix::ext::sql
