#pragma once
// GLib's owning handles: a GObject reference we hold (the platform's services
// and the GTK host's web views alike), a GError a GLib call reported, and a
// source on the default main context by the id GLib gave it.
#include <glib-object.h>

#include "base/handle.hpp"

namespace ombrix {

template <class T>
using GObjectHandle = Handle<T, g_object_unref>;

using GErrorHandle = Handle<GError, g_error_free>;

// A source that ends itself (its callback answers G_SOURCE_REMOVE) is
// released from its handle in that callback.
using SourceId = IdHandle<guint, 0, g_source_remove>;

}  // namespace ombrix
