#pragma once
// The owning handle for a GObject reference we hold (the platform's services
// and the GTK host's web views alike).
#include <glib-object.h>

#include "base/handle.hpp"

namespace ombrix {

template <class T>
using GObjectHandle = Handle<T, g_object_unref>;

}  // namespace ombrix
