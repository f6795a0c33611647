#pragma once
// One owning handle for resources of C libraries (GLib, GObject, X11, libcurl,
// SQLite...): a unique_ptr whose deleter calls the library's own free function,
// skipped for null.
//
//   using DisplayHandle = Handle<Display, XCloseDisplay>;
//   Handle<gchar, g_free> text(g_strdup("..."));
#include <memory>

namespace ombrix {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    if (p) static_cast<void>(Free(p));
  }
};

template <class T, auto Free>
using Handle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace ombrix
