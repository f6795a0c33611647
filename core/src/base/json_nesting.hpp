#pragma once
// How deep a JSON value nests, measured without recursion: copying, writing
// or comparing a value recurses once per level, so a value from outside is
// measured before anything else touches it.
#include <cstddef>

#include "base/json.hpp"

namespace ombrix {

// The deepest nesting a value from a page may have: 512 arrays or objects
// inside one another (a scalar nests 0 levels, [1] and {"a": 1} one).
inline constexpr std::size_t kMaxJsonNesting = 512;

// Whether `value` holds arrays or objects more than `limit` levels deep. It
// stops at the first level past the limit, so a deep value costs no more than
// that many steps down.
bool nests_deeper_than(const Json& value, std::size_t limit);

}  // namespace ombrix
