#pragma once
// The screen grab on X11: XRandR monitors, XShmGetImage with an XGetImage
// fallback (any thread may call).
//
// Grabs keep one connection and its shared-memory image from one grab to the
// next: a fresh segment costs the first touch of every page, on the server's
// side and on ours, which took longer than the grab and the encoding together.
// Grabs take turns on it; the monitor list opens a connection of its own.
#include <memory>
#include <mutex>

#include "base/result.hpp"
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
  explicit X11ScreenGrab(bool use_shm = true);
  ~X11ScreenGrab() override;
  X11ScreenGrab(const X11ScreenGrab&) = delete;
  X11ScreenGrab& operator=(const X11ScreenGrab&) = delete;
  Result<std::vector<ScreenMonitor>> monitors() override;
  Result<RgbaImage> grab(const ScreenMonitor& monitor) override;

  // Whether the last grab read its pixels through shared memory (tests).
  bool last_grab_shared() const;

 private:
  struct Kept;  // the connection and the shared image grabs reuse
  bool use_shm_;
  mutable std::mutex m_;
  std::unique_ptr<Kept> kept_;  // guarded by m_
  bool last_shared_ = false;    // guarded by m_
};

}  // namespace ombrix::platform
