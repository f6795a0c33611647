#include "base/json_nesting.hpp"

#include <utility>
#include <vector>

namespace ombrix {

bool nests_deeper_than(const Json& value, std::size_t limit) {
  if (!value.is_structured()) return false;
  if (limit == 0) return true;
  // The containers on the way down, each with the next child to visit: never
  // more than `limit` of them, however wide the value is.
  std::vector<std::pair<Json::const_iterator, Json::const_iterator>> path;
  path.emplace_back(value.cbegin(), value.cend());
  while (!path.empty()) {
    auto& [next, end] = path.back();
    if (next == end) {
      path.pop_back();
      continue;
    }
    const Json& child = *next;
    ++next;
    if (!child.is_structured()) continue;
    if (path.size() == limit) return true;
    path.emplace_back(child.cbegin(), child.cend());
  }
  return false;
}

}  // namespace ombrix
