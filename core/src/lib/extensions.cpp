#include "lib/extensions.hpp"

#include "extensions/sql/sql_extension.hpp"
#include "lib/migrations.hpp"
#include "lib/run.hpp"

namespace ombrix {

std::expected<void, std::string> register_sql_extension(fw::App& app, const AppContext& context,
                                                        const AppPaths& paths) {
  ext::sql::SqlConfig config;
  config.config_dir = paths.config_dir;
  config.migrations[std::string(ext::sql::kDatabaseName)] = database_migrations();
  config.preload = context.config.sql_preload;
  return ext::sql::register_sql(app, std::move(config));
}

std::expected<void, std::string> register_framework_extensions(fw::App&, const AppContext&, const AppPaths&) {
  return {};
}

std::vector<std::string> page_user_scripts() { return {}; }

}  // namespace ombrix
