#pragma once
// The owning handles for a GObject reference we hold (the platform's services
// and the GTK host's web views alike) and for a GError a GLib call reported.
#include <glib-object.h>

#include "base/handle.hpp"

namespace ombrix {

template <class T>
using GObjectHandle = Handle<T, g_object_unref>;

using GErrorHandle = Handle<GError, g_error_free>;

}  // namespace ombrix
