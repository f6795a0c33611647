#pragma once
// Positions and sizes in physical (device) pixels, as windows and monitors report them.
#include <cstdint>

namespace ombrix {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

}  // namespace ombrix
