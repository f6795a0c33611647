#include "platform/linux/screen_grab.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "base/handle.hpp"
#include "base/result.hpp"
#include "platform/linux/x_display.hpp"
#include "platform/linux/x_errors.hpp"
#include "platform/linux/xrandr_monitors.hpp"

// libX11 1.8 and later make every connection thread-safe on its own
// (XInitThreads runs inside XOpenDisplay), so a grab may run on any thread
// next to GDK's connection on the main thread.

namespace ombrix::platform {
namespace {

// XDestroyImage is a macro.
int destroy_image(XImage* image) { return XDestroyImage(image); }
using ImagePtr = Handle<XImage, destroy_image>;

// Removes the segment's name: the system frees its memory once nobody has it attached.
void remove_segment(int id) { shmctl(id, IPC_RMID, nullptr); }
using SegmentHandle = IdHandle<int, -1, remove_segment>;
using MappingHandle = Handle<char, shmdt>;
using ServerAttachHandle = BoundHandle<XShmSegmentInfo, XShmDetach, Display>;

// One shared-memory segment attached to us and to the X server.
class SharedImage {
 public:
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  // No value when the server cannot share memory with us (remote, or refused).
  static std::unique_ptr<SharedImage> create(Display* dpy, XErrorScope& errors, std::uint32_t width,
                                             std::uint32_t height) {
    if (!XShmQueryExtension(dpy)) return nullptr;
    int screen = DefaultScreen(dpy);
    std::unique_ptr<SharedImage> s(new SharedImage(dpy));
    s->image_.reset(XShmCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(DefaultDepth(dpy, screen)),
                                    ZPixmap, nullptr, &s->info_, width, height));
    if (!s->image_) return nullptr;
    auto bytes = static_cast<std::size_t>(s->image_->bytes_per_line) * height;
    s->segment_.reset(shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600));
    if (!s->segment_) return nullptr;
    void* at = shmat(s->segment_.get(), nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return nullptr;
    s->mapping_.reset(static_cast<char*>(at));
    s->info_.shmid = s->segment_.get();
    s->info_.shmaddr = s->image_->data = s->mapping_.get();
    s->info_.readOnly = False;
    XShmAttach(dpy, &s->info_);
    if (errors.sync() != 0) return nullptr;
    s->attached_ = ServerAttachHandle(&s->info_, {dpy});
    // Freed by the system once both sides have detached.
    s->segment_.reset();
    return s;
  }

  XImage* image() const { return image_.get(); }
  bool fits(std::uint32_t width, std::uint32_t height) const {
    return image_->width == static_cast<int>(width) && image_->height == static_cast<int>(height);
  }
  bool fill(Window root, int x, int y) { return XShmGetImage(dpy_, root, image_.get(), x, y, AllPlanes) != 0; }

 private:
  explicit SharedImage(Display* dpy) : dpy_(dpy) { info_.shmid = -1; }
  // Freed in the reverse order: the server's attachment, the image (XShm
  // images do not own their pixels), our mapping, the segment.
  Display* dpy_;
  XShmSegmentInfo info_{};
  SegmentHandle segment_;
  MappingHandle mapping_;
  ImagePtr image_;
  ServerAttachHandle attached_;
};

XPixelLayout layout_of(const XImage& image) {
  return {image.bits_per_pixel, image.bytes_per_line, image.byte_order == MSBFirst,
          image.red_mask,       image.green_mask,     image.blue_mask};
}

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  unsigned long value = (pixel & mask) >> shift;
  unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>(max == 255 ? value : (value * 255 + max / 2) / max);
}

// One row of 32-bit pixels, blue in the lowest byte, as RGBA: whole pixels
// at a time, which the compiler turns into vector instructions.
void bgrx_to_rgba(const unsigned char* in, std::uint32_t width, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, in + std::size_t{x} * 4, 4);
      const std::uint32_t rgba = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
      std::memcpy(out + std::size_t{x} * 4, &rgba, 4);
    }
  } else {
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
    }
  }
}

}  // namespace

void x_pixels_to_rgba(const unsigned char* data, const XPixelLayout& layout, std::uint32_t width, std::uint32_t height,
                      std::uint8_t* out) {
  const bool bgrx = layout.bits_per_pixel == 32 && !layout.msb_first && layout.red_mask == 0xff0000 &&
                    layout.green_mask == 0xff00 && layout.blue_mask == 0xff;
  const int bytes = layout.bits_per_pixel / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* in = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.bytes_per_line);
    if (bgrx) {
      bgrx_to_rgba(in, width, out);
      out += std::size_t{width} * 4;
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x, in += bytes, out += 4) {
      unsigned long pixel = 0;
      for (int b = 0; b < bytes; ++b)
        pixel |= static_cast<unsigned long>(in[layout.msb_first ? b : bytes - 1 - b]) << (8 * (bytes - 1 - b));
      out[0] = channel(pixel, layout.red_mask);
      out[1] = channel(pixel, layout.green_mask);
      out[2] = channel(pixel, layout.blue_mask);
      out[3] = 255;
    }
  }
}

Result<std::vector<ScreenMonitor>> X11ScreenGrab::monitors() {
  auto dpy = open_display();
  if (!dpy) return std::unexpected(dpy.error());
  XErrorScope errors(dpy->get());
  auto list = list_monitors(dpy->get(), 1.0);
  if (int code = errors.sync(); code != 0) return std::unexpected("X error: " + errors.text(code));
  return list;
}

// The connection grabs reuse, and its shared image while monitors keep their size.
struct X11ScreenGrab::Kept {
  DisplayHandle display;
  std::unique_ptr<SharedImage> shared;  // freed before the connection it lives on
};

X11ScreenGrab::X11ScreenGrab(bool use_shm) : use_shm_(use_shm) {}
X11ScreenGrab::~X11ScreenGrab() = default;

bool X11ScreenGrab::last_grab_shared() const {
  std::lock_guard lock(m_);
  return last_shared_;
}

Result<RgbaImage> X11ScreenGrab::grab(const ScreenMonitor& m) {
  const std::int32_t x = m.position.x, y = m.position.y;
  const std::uint32_t width = m.size.width, height = m.size.height;
  if (width == 0 || height == 0) return std::unexpected(fmt::format("monitor {} has no pixels", m.name));

  std::lock_guard lock(m_);
  last_shared_ = false;
  if (!kept_) {
    auto dpy = open_display();
    if (!dpy) return std::unexpected(dpy.error());
    kept_ = std::make_unique<Kept>(Kept{std::move(*dpy), nullptr});
  }
  Display* d = kept_->display.get();
  Window root = DefaultRootWindow(d);

  // The monitor must lie inside the screen as it is now (a monitor list read
  // before a display change may not).
  XErrorScope errors(d);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, root, &attrs)) return std::unexpected(std::string("cannot read the root window"));
  if (x < 0 || y < 0 || std::int64_t{x} + width > attrs.width || std::int64_t{y} + height > attrs.height)
    return std::unexpected(fmt::format("monitor {} ({}x{} at {},{}) lies outside the screen ({}x{})", m.name, width,
                                       height, x, y, attrs.width, attrs.height));

  RgbaImage out{width, height, {}};
  out.pixels.resize(std::size_t{width} * height * 4);

  if (use_shm_) {
    std::unique_ptr<SharedImage>& shared = kept_->shared;
    if (shared && !shared->fits(width, height)) shared.reset();
    if (!shared) shared = SharedImage::create(d, errors, width, height);
    if (shared && shared->fill(root, x, y) && errors.sync() == 0) {
      x_pixels_to_rgba(reinterpret_cast<const unsigned char*>(shared->image()->data), layout_of(*shared->image()),
                       width, height, out.pixels.data());
      last_shared_ = true;
      return out;
    }
    shared.reset();  // made afresh by the next grab
    errors.sync();   // what went wrong with shared memory does not count against the plain read
  }
  ImagePtr image(XGetImage(d, root, x, y, width, height, AllPlanes, ZPixmap));
  if (int code = errors.sync(); code != 0 || !image)
    return std::unexpected("XGetImage failed: " + (code ? errors.text(code) : std::string("no image")));
  x_pixels_to_rgba(reinterpret_cast<const unsigned char*>(image->data), layout_of(*image), width, height,
                   out.pixels.data());
  return out;
}

}  // namespace ombrix::platform
