#pragma once
// What work that can fail gives back: its value, or the exact text of why it
// failed. `Result<>` is success with no value.
#include <expected>
#include <string>

namespace ombrix {

template <class T = void>
using Result = std::expected<T, std::string>;

}  // namespace ombrix
