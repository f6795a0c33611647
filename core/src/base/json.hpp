#pragma once
#include <nlohmann/json.hpp>

namespace ombrix {
// Objects keep their members in the order the page wrote them: argument and
// record readers report the first bad member in that order.
using Json = nlohmann::ordered_json;
}  // namespace ombrix
