#pragma once
// One owning handle for resources of C libraries (GLib, GObject, X11, libcurl,
// SQLite...): a unique_ptr whose deleter calls the library's own free function,
// skipped for null.
//
//   using DisplayHandle = Handle<Display, XCloseDisplay>;
//   Handle<gchar, g_free> text(g_strdup("..."));
//
// Beside it, for the two other shapes C resources come in:
// - freed through what they were made on (an X display, a main loop):
//     BoundHandle<XShmSegmentInfo, XShmDetach, Display> attached(&info, {dpy});
// - named by a number instead of a pointer (a file descriptor, a SysV id):
//     FdHandle fd(::open(...));
// and `out_param` for C functions that hand a new resource back through a
// pointer argument:
//     Handle<GError, g_error_free> error;
//     g_file_get_contents(path, &data, &size, out_param(error));
#include <unistd.h>

#include <memory>
#include <utility>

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

// Free(owner, p): the deleter keeps the owner, which must outlive the handle.
template <auto Free, class Owner>
struct FreeOn {
  Owner* owner = nullptr;
  template <class T>
  void operator()(T* p) const noexcept {
    if (p) static_cast<void>(Free(owner, p));
  }
};

template <class T, auto Free, class Owner>
using BoundHandle = std::unique_ptr<T, FreeOn<Free, Owner>>;

// A resource named by a value of T; `Empty` is the value that names none
// (what the C function answers when it fails).
template <class T, T Empty, auto Free>
class IdHandle {
 public:
  IdHandle() noexcept = default;
  explicit IdHandle(T id) noexcept : id_(id) {}
  IdHandle(IdHandle&& o) noexcept : id_(o.release()) {}
  IdHandle& operator=(IdHandle&& o) noexcept {
    reset(o.release());
    return *this;
  }
  IdHandle(const IdHandle&) = delete;
  IdHandle& operator=(const IdHandle&) = delete;
  ~IdHandle() { reset(); }

  T get() const noexcept { return id_; }
  explicit operator bool() const noexcept { return id_ != Empty; }
  // Hands the resource over; a caller that wants the free function's answer
  // (close reports a late write error) calls it on what this returns.
  [[nodiscard]] T release() noexcept { return std::exchange(id_, Empty); }
  void reset(T id = Empty) noexcept {
    if (T old = std::exchange(id_, id); old != Empty) static_cast<void>(Free(old));
  }

 private:
  T id_ = Empty;
};

using FdHandle = IdHandle<int, -1, ::close>;

// Stands for a `T**` argument of a C call; when the call's full expression
// ends, `handle` owns what the call stored there (std::out_ptr, which our
// standard library does not have yet).
template <class H>
class OutParam {
 public:
  explicit OutParam(H& handle) noexcept : handle_(handle) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() { handle_.reset(raw_); }
  operator typename H::pointer *() noexcept { return &raw_; }

 private:
  H& handle_;
  typename H::pointer raw_ = nullptr;
};

template <class H>
OutParam<H> out_param(H& handle) noexcept {
  return OutParam<H>(handle);
}

}  // namespace ombrix
