#include "lib/setup.hpp"

namespace ombrix {

std::expected<void, std::string> setup_app(fw::App&) { return {}; }

}  // namespace ombrix
