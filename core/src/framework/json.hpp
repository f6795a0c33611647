#pragma once
#include <nlohmann/json.hpp>

namespace ombrix {
using Json = nlohmann::json;
}
