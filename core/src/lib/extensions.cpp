/*
 * Connects the framework's extensions to this program's settings and OS services. The SQL bridge
 * is set up on its own because it can fail and needs the configuration and paths; the other
 * extensions need at most the app and one service each. The page scripts are only collected here,
 * for the web view host to install.
 */
#include "lib/extensions.hpp"

#include "base/result.hpp"
#include "extensions/clipboard/clipboard.hpp"
#include "extensions/credentials/credentials.hpp"
#include "extensions/http/http_extension.hpp"
#include "extensions/opener/link_scripts.hpp"
#include "extensions/opener/opener.hpp"
#include "extensions/shell/shell.hpp"
#include "extensions/sql/sql_extension.hpp"
#include "lib/migrations.hpp"
#include "lib/run.hpp"

namespace ombrix {

Result<> register_sql_extension(fw::App& app, const AppContext& context, const AppPaths& paths) {
  ext::sql::SqlConfig config;
  config.config_dir = paths.config_dir;
  // Filed under the database's name, which ties these migrations to that one database.
  config.migrations[std::string(ext::sql::kDatabaseName)] = database_migrations();
  config.preload = context.config.sql_preload;
  return ext::sql::register_sql(app, std::move(config));
}

// Success is the only outcome here; the Result lets the caller treat this step like the SQL one.
Result<> register_framework_extensions(fw::App& app, const platform::Services& services) {
  ext::opener::register_opener(app, services.launch);
  ext::http::register_http(app);
  ext::credentials::register_credentials(app, services.secrets);
  ext::shell::register_shell(app, services.launch);
  ext::clipboard::register_clipboard(app, services.clipboard);
  return {};
}

std::vector<std::string> page_user_scripts() {
  // The body-level script first: a click it handled is skipped by the window-level one.
  return {std::string(ext::opener::kShellLinkScript), std::string(ext::opener::kOpenerLinkScript)};
}

}  // namespace ombrix
