#include "lib/extensions.hpp"

#include "lib/run.hpp"

namespace ombrix {

std::expected<void, std::string> register_sql_extension(fw::App&, const AppContext&, const AppPaths&) { return {}; }

std::expected<void, std::string> register_framework_extensions(fw::App&, const AppContext&, const AppPaths&) {
  return {};
}

std::vector<std::string> page_user_scripts() { return {}; }

}  // namespace ombrix
