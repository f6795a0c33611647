#pragma once
// The screen grab on X11: XRandR monitors, XShmGetImage with an XGetImage
// fallback, each call on a connection of its own (any thread may call).
#include "platform/screen_grab.hpp"

namespace ombrix::platform {

// The server's pixels in `image` as RGBA with alpha 255.
struct XPixelLayout {
  int bits_per_pixel = 32;
  int bytes_per_line = 0;
  bool msb_first = false;  // the image's byte order
  unsigned long red_mask = 0xff0000, green_mask = 0xff00, blue_mask = 0xff;
};
void x_pixels_to_rgba(const unsigned char* data, const XPixelLayout& layout, std::uint32_t width, std::uint32_t height,
                      std::uint8_t* out);

class X11ScreenGrab final : public ScreenGrab {
 public:
  // Without XShm (or when the server refuses to share memory) every grab takes XGetImage.
  explicit X11ScreenGrab(bool use_shm = true) : use_shm_(use_shm) {}
  std::expected<std::vector<ScreenMonitor>, std::string> monitors() override;
  std::expected<RgbaImage, std::string> grab(const ScreenMonitor& monitor) override;

 private:
  bool use_shm_;
};

}  // namespace ombrix::platform
