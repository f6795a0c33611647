// window_grab <window id>: writes the pixels of one X window, alpha included,
// to stdout as a PAM image (RGB_ALPHA, 8 bits). Tests read a window's own
// pixels with it: a screenshot of the root window would show the compositing
// manager's work instead, and `import` drops the alpha channel.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

int fail(const char* text) {
  std::fprintf(stderr, "window_grab: %s\n", text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: window_grab <window id>");
  char* end = nullptr;
  Window id = std::strtoul(argv[1], &end, 0);
  if (!end || *end || id == 0) return fail("not a window id");
  std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
  if (!dpy) return fail("cannot open the display");
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy.get(), id, &attrs)) return fail("no such window");
  if (attrs.map_state != IsViewable) return fail("the window is not shown");
  auto destroy_image = [](XImage* i) { XDestroyImage(i); };
  std::unique_ptr<XImage, decltype(destroy_image)> image(
      XGetImage(dpy.get(), id, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height), AllPlanes,
                ZPixmap));
  if (!image) return fail("the window's pixels cannot be read");
  const bool has_alpha = attrs.depth == 32;
  std::printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", attrs.width, attrs.height);
  std::vector<unsigned char> row(static_cast<std::size_t>(attrs.width) * 4);
  for (int y = 0; y < attrs.height; ++y) {
    for (int x = 0; x < attrs.width; ++x) {
      unsigned long p = XGetPixel(image.get(), x, y);
      unsigned char* out = &row[static_cast<std::size_t>(x) * 4];
      out[0] = static_cast<unsigned char>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      out[1] = static_cast<unsigned char>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      out[2] = static_cast<unsigned char>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
      out[3] = has_alpha ? static_cast<unsigned char>(p >> 24) : 255;
    }
    std::fwrite(row.data(), 1, row.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
