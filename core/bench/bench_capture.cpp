// Screenshots: PNG + Base64 of a desktop-like picture with our fast settings
// against the encoder's defaults, and, on an X server, the whole blocking job
// of capture_to_base64 (monitor list, grab, encode, Base64) on a screen that
// shows the same picture.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "capture/png.hpp"
#include "capture/screenshot.hpp"
#include "framework/runtime.hpp"
#include "platform/linux/screen_grab.hpp"

using namespace ombrix;

namespace {

// A light desktop with windows of text lines and one photo-like tile:
// roughly what people take screenshots of.
platform::RgbaImage desktop(std::uint32_t width, std::uint32_t height) {
  // Widening width to size_t first keeps the whole size product out of 32-bit arithmetic. The
  // buffer starts as zeros, and the wallpaper pass then gives every pixel its colour and an alpha
  // of 255.
  platform::RgbaImage img{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // Pixels lie row by row, four bytes each, so at width 1920 the pixel (10, 2) starts at byte (2 *
  // 1920 + 10) * 4 = 15400. There is no bounds check: the loops below must keep x and y inside the
  // picture.
  auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto* p = &img.pixels[(std::size_t{y} * width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  };
  // The fixed seed gives the same picture for the same size on every run. Adding or dropping a
  // draw changes everything drawn after it, and with it the encoded sizes.
  std::mt19937 engine(7);
  auto rng = [&] { return static_cast<std::uint32_t>(engine()); };
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) put(x, y, 0x2b, 0x3a, 0x55);  // wallpaper
  // Windows of text: dark glyph-like dots in 7 x 12 cells, words and lines.
  const std::uint32_t win_w = width / 2 - 40, win_h = height - 120;
  // At 1920 x 1080 a window is 920 x 960, so the two cover x 20 to 939 and 980 to 1899, both from
  // y 60 to 1019.
  for (std::uint32_t wx : {20u, width / 2 + 20}) {
    // The first 30 rows, y 60 to 89, form a dark title bar; the rest is near-white paper.
    for (std::uint32_t y = 60; y < 60 + win_h; ++y)
      for (std::uint32_t x = wx; x < wx + win_w; ++x)
        put(x, y, y < 90 ? 0x3c : 0xfa, y < 90 ? 0x3c : 0xfa, y < 90 ? 0x3c : 0xfa);
    // The bound keeps the glyph rows inside the window: at height 1080 the last line starts at y
    // 992 and its dots end at 1001.
    for (std::uint32_t line = 110; line + 12 < 60 + win_h; line += 18) {
      // Lines end raggedly at 60 to 99 percent of the usable width: with a window of 920, that is
      // 532 to 879 pixels after the left margin.
      std::uint32_t x = wx + 16, end = wx + 16 + (win_w - 32) * (60 + rng() % 40) / 100;
      while (x + 7 < end) {
        // A word takes 2 to 9 cells. The inner loop tests the line end again, so a word that does
        // not fit is cut short there.
        std::uint32_t word = 2 + rng() % 8;
        for (std::uint32_t c = 0; c < word && x + 7 < end; ++c, x += 7)
          for (std::uint32_t gy = 0; gy < 10; ++gy)
            for (std::uint32_t gx = 0; gx < 6; ++gx)
              if (rng() % 3 == 0) put(x + gx, line + gy, 0x20, 0x20, 0x28);
        x += 7;
      }
    }
  }
  // A photo: smooth colour fields with grain.
  const std::uint32_t pw = width / 3, ph = height / 3, px = width - pw - 60, py = 120;
  // Drawn last because it covers part of the right window: at 1920 x 1080 it fills x 1220 to 1859
  // and y 120 to 479.
  for (std::uint32_t y = 0; y < ph; ++y)
    for (std::uint32_t x = 0; x < pw; ++x) {
      // One grain value from -12 to 11 serves all three channels of a pixel, so it changes the
      // brightness more than the hue.
      int n = static_cast<int>(rng() % 24) - 12;
      auto c = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + n, 0, 255)); };
      // The blue term is unsigned but cannot wrap, since the part taken away stays below 60: at
      // 640 x 360 it runs from 160 down to 101 before grain.
      put(px + x, py + y, c(static_cast<int>(120 + 100 * x / pw)), c(static_cast<int>(80 + 120 * y / ph)),
          c(static_cast<int>(160 - 60 * (x + y) / (pw + ph))));
    }
  return img;
}

// The first call builds both pictures, so callers fetch theirs before the timed loop. Any height
// other than 2160 gets the 1080 picture.
const platform::RgbaImage& desktop_of(std::int64_t height) {
  static const platform::RgbaImage hd = desktop(1920, 1080), uhd = desktop(3840, 2160);
  return height == 2160 ? uhd : hd;
}

// The app's encoder with the blocking pool's threads as helpers, as
// capture_to_base64 runs it.
fw::Runtime& runtime() {
  static fw::Runtime r;
  return r;
}
// The lambda captures nothing, so it may be copied or outlive this call. The shared runtime is
// created when the first piece of work is handed over, not here.
capture::Helper pool_helper() {
  return [](std::function<void()> work) { (void)runtime().spawn_blocking(std::move(work)); };
}

void EncodeInBandsOnThePool(benchmark::State& state) {
  const auto& img = desktop_of(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = capture::encode_png_base64(img, pool_helper());
    if (!text) return state.SkipWithError(text.error().c_str());
    bytes = text->size();
  }
  state.counters["base64_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
// Wall time is the measure because CPU time would by default count only the benchmark's own thread
// and leave out the work done on the pool.
BENCHMARK(EncodeInBandsOnThePool)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

// The answer's Base64 written as the JSON text the page receives.
void AnswerAsJsonText(benchmark::State& state) {
  // Encoding happens once, before the loop, so only the JSON writing is timed.
  auto text = capture::encode_png_base64(desktop_of(state.range(0)), pool_helper());
  if (!text) return state.SkipWithError(text.error().c_str());
  const Json answer(*text);
  for (auto _ : state) {
    // Base64 is plain ASCII with nothing to escape or replace, so the result is the text plus its
    // two quotes.
    auto written = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    benchmark::DoNotOptimize(written.data());
  }
}
BENCHMARK(AnswerAsJsonText)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

// The same encoder call without a helper; set beside EncodeInBandsOnThePool, it shows what the
// pool's threads bring.
void EncodeFastSettings(benchmark::State& state) {
  const auto& img = desktop_of(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = capture::encode_png_base64(img);
    if (!text) return state.SkipWithError(text.error().c_str());
    bytes = text->size();
  }
  state.counters["base64_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(EncodeFastSettings)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

// The baseline: the encoder's own defaults, then Base64.
void EncodeDefaultSettings(benchmark::State& state) {
  const auto& img = desktop_of(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The context is made anew in each round, so its setup and release are part of the measured
    // time.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    // Has to be set before encoding, or there is no internal buffer for spng_get_png_buffer to
    // hand out.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = img.width;
    ihdr.height = img.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    // SPNG_FMT_PNG says the pixels are already laid out as the header describes, so the length
    // must be exactly width * height * 4. The finalize flag writes the closing chunk.
    spng_encode_image(ctx.get(), img.pixels.data(), img.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    int err = 0;
    // The call passes ownership of the buffer to the caller, hence a second owner that releases it
    // with free rather than through the context.
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &size, &err), &std::free);
    bytes = base64_encode({static_cast<const unsigned char*>(png.get()), size}).size();
  }
  state.counters["base64_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(EncodeDefaultSettings)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

// Shows the desktop picture as the root window's background (which a
// compositor paints too) for as long as the benchmark runs.
class RootPicture {
 public:
  RootPicture() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    int screen = DefaultScreen(dpy_);
    Window root = DefaultRootWindow(dpy_);
    width_ = static_cast<std::uint32_t>(DisplayWidth(dpy_, screen));
    height_ = static_cast<std::uint32_t>(DisplayHeight(dpy_, screen));
    auto img = desktop(width_, height_);
    unsigned depth = static_cast<unsigned>(DefaultDepth(dpy_, screen));
    Pixmap pixmap = XCreatePixmap(dpy_, root, width_, height_, depth);
    // Passing no data and a stride of 0 lets Xlib work out bytes_per_line, which the allocation on
    // the next line depends on.
    XImage* x = XCreateImage(dpy_, DefaultVisual(dpy_, screen), depth, ZPixmap, 0, nullptr, width_, height_, 32, 0);
    // This has to come from malloc, because XDestroyImage frees the pixel data along with the
    // image.
    x->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(x->bytes_per_line) * height_));
    for (std::uint32_t y = 0; y < height_; ++y)
      for (std::uint32_t c = 0; c < width_; ++c) {
        const auto* p = &img.pixels[(std::size_t{y} * width_ + c) * 4];
        // XPutPixel takes care of the image's byte order. The wallpaper's 0x2b, 0x3a, 0x55 becomes
        // 0x2b3a55, which suits a visual with red in the high byte.
        XPutPixel(x, static_cast<int>(c), static_cast<int>(y),
                  (static_cast<unsigned long>(p[0]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[2]);
      }
    GC gc = XCreateGC(dpy_, pixmap, 0, nullptr);
    XPutImage(dpy_, pixmap, gc, x, 0, 0, 0, 0, width_, height_);
    XFreeGC(dpy_, gc);
    XDestroyImage(x);
    XSetWindowBackgroundPixmap(dpy_, root, pixmap);
    // Programs that draw the wallpaper themselves look up the pixmap under this property. Format
    // 32 makes Xlib read C longs, which is what a Pixmap id is.
    XChangeProperty(dpy_, root, XInternAtom(dpy_, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pixmap), 1);
    // Setting a background does not repaint the window; clearing it does. The sync then waits
    // until the server has handled it all, before the first grab.
    XClearWindow(dpy_, root);
    XSync(dpy_, False);
  }
  ~RootPicture() {
    // Closing the connection also releases the pixmap, which the constructor leaves allocated
    // because the property still refers to it.
    if (dpy_) XCloseDisplay(dpy_);
  }
  // A copy would close the same connection twice.
  RootPicture(const RootPicture&) = delete;
  RootPicture& operator=(const RootPicture&) = delete;
  bool ok() const { return dpy_ != nullptr; }
  std::uint32_t height() const { return height_; }

 private:
  Display* dpy_;
  std::uint32_t width_ = 0, height_ = 0;
};

// capture_to_base64's blocking job on the real screen: list, grab, PNG, Base64.
void CaptureScreenToBase64(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("needs an X server");
  // Must stay alive across the loop, since its destructor takes the picture's connection down.
  RootPicture picture;
  if (!picture.ok()) return state.SkipWithError("cannot open the display");
  state.SetLabel(std::to_string(picture.height()) + "p screen");
  platform::X11ScreenGrab grab;
  for (auto _ : state) {
    auto text = capture::capture_monitor_to_base64(grab, capture::window_rect(0, 0, 600, 54), pool_helper());
    if (!text) return state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text->data());
  }
}
BENCHMARK(CaptureScreenToBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The grab alone (XShm and the conversion to RGBA).
void GrabScreen(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("needs an X server");
  platform::X11ScreenGrab grab;
  // The monitor list is read once, outside the loop, so its cost stays out of the figure.
  auto monitors = grab.monitors();
  if (!monitors || monitors->empty()) return state.SkipWithError("no monitors");
  state.SetLabel(std::to_string(monitors->front().size.height) + "p monitor");
  for (auto _ : state) {
    auto image = grab.grab(monitors->front());
    if (!image) return state.SkipWithError(image.error().c_str());
    benchmark::DoNotOptimize(image->pixels.data());
  }
}
BENCHMARK(GrabScreen)->Unit(benchmark::kMillisecond);

}  // namespace
