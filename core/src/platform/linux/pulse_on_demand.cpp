// libpulse is loaded by the first call into it, not at start: the audio
// features connect only when used, and the library brings its sound-file
// codecs along (about 1 MiB an idle program does not need). These are the
// libpulse functions pulse_audio.cpp calls, each handing the call to the
// loaded library; without it they answer as libpulse answers a failure.
#include <pulse/pulseaudio.h>

#include "base/on_demand_library.hpp"

namespace {

// The forwards below share this one object. A function-local static is made on first use and only
// once, even when several threads make the first call together.
ombrix::OnDemandLibrary& libpulse() {
  // The name includes the major version, so the library's runtime file is enough; the plain .so
  // link comes only with development files.
  static ombrix::OnDemandLibrary lib("libpulse.so.0");
  return lib;
}

}  // namespace

// Defines a function under libpulse's own name with C linkage, so calls to that name bind here.
// The static looks the symbol up on the function's first call and keeps the result, null included:
// a function that was not found gives its fallback for the rest of the run. `params` and `args`
// bring their own parentheses, so `ret params` forms the function type for resolve and `real args`
// forms the call; for pa_strerror the last line becomes `return real (error);`.
#define OMBRIX_PULSE_FORWARD(ret, name, params, args, fallback)      \
  extern "C" ret name params {                                       \
    static auto* const real = libpulse().resolve<ret params>(#name); \
    if (!real) return fallback;                                      \
    return real args;                                                \
  }
// Separate because a void function has no fallback to return: without the library the call does
// nothing. That suits the functions that free or disconnect, as the ones that create objects
// answer null in that case.
#define OMBRIX_PULSE_FORWARD_VOID(name, params, args)                 \
  extern "C" void name params {                                       \
    static auto* const real = libpulse().resolve<void params>(#name); \
    if (real) real args;                                              \
  }

// Each signature must agree with the one in pulseaudio.h, or the C linkage makes it a conflicting
// declaration. Each fallback must trip the caller's own check for failure: a null main loop ends
// Connection::connect at its first test, -1 meets the `< 0` checks, and the FAILED states do not
// count as good. A libpulse function newly called in pulse_audio.cpp needs a line here too.
OMBRIX_PULSE_FORWARD(const char*, pa_strerror, (int error), (error), "libpulse could not be loaded")
OMBRIX_PULSE_FORWARD(int, pa_sample_spec_valid, (const pa_sample_spec* spec), (spec), 0)
OMBRIX_PULSE_FORWARD(size_t, pa_usec_to_bytes, (pa_usec_t t, const pa_sample_spec* spec), (t, spec), 0)

OMBRIX_PULSE_FORWARD(pa_mainloop*, pa_mainloop_new, (void), (), nullptr)
OMBRIX_PULSE_FORWARD_VOID(pa_mainloop_free, (pa_mainloop * m), (m))
OMBRIX_PULSE_FORWARD(pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * m), (m), nullptr)
OMBRIX_PULSE_FORWARD(int, pa_mainloop_prepare, (pa_mainloop * m, int timeout), (m, timeout), -1)
OMBRIX_PULSE_FORWARD(int, pa_mainloop_poll, (pa_mainloop * m), (m), -1)
OMBRIX_PULSE_FORWARD(int, pa_mainloop_dispatch, (pa_mainloop * m), (m), -1)

OMBRIX_PULSE_FORWARD(pa_context*, pa_context_new, (pa_mainloop_api * api, const char* name), (api, name), nullptr)
OMBRIX_PULSE_FORWARD_VOID(pa_context_unref, (pa_context * c), (c))
OMBRIX_PULSE_FORWARD(int, pa_context_connect,
                     (pa_context * c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api),
                     (c, server, flags, api), -1)
OMBRIX_PULSE_FORWARD_VOID(pa_context_disconnect, (pa_context * c), (c))
OMBRIX_PULSE_FORWARD(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c), PA_CONTEXT_FAILED)
OMBRIX_PULSE_FORWARD(int, pa_context_errno, (const pa_context* c), (c), PA_ERR_UNKNOWN)
OMBRIX_PULSE_FORWARD(pa_operation*, pa_context_get_server_info, (pa_context * c, pa_server_info_cb_t cb, void* data),
                     (c, cb, data), nullptr)
OMBRIX_PULSE_FORWARD(pa_operation*, pa_context_get_sink_info_list, (pa_context * c, pa_sink_info_cb_t cb, void* data),
                     (c, cb, data), nullptr)
OMBRIX_PULSE_FORWARD(pa_operation*, pa_context_get_source_info_list,
                     (pa_context * c, pa_source_info_cb_t cb, void* data), (c, cb, data), nullptr)
OMBRIX_PULSE_FORWARD_VOID(pa_context_set_subscribe_callback, (pa_context * c, pa_context_subscribe_cb_t cb, void* data),
                          (c, cb, data))
OMBRIX_PULSE_FORWARD(pa_operation*, pa_context_subscribe,
                     (pa_context * c, pa_subscription_mask_t m, pa_context_success_cb_t cb, void* data),
                     (c, m, cb, data), nullptr)
OMBRIX_PULSE_FORWARD_VOID(pa_operation_cancel, (pa_operation * o), (o))
OMBRIX_PULSE_FORWARD_VOID(pa_operation_unref, (pa_operation * o), (o))

OMBRIX_PULSE_FORWARD(pa_stream*, pa_stream_new,
                     (pa_context * c, const char* name, const pa_sample_spec* spec, const pa_channel_map* map),
                     (c, name, spec, map), nullptr)
OMBRIX_PULSE_FORWARD_VOID(pa_stream_unref, (pa_stream * s), (s))
OMBRIX_PULSE_FORWARD(int, pa_stream_connect_record,
                     (pa_stream * s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags),
                     (s, dev, attr, flags), -1)
OMBRIX_PULSE_FORWARD(int, pa_stream_disconnect, (pa_stream * s), (s), -1)
OMBRIX_PULSE_FORWARD(pa_stream_state_t, pa_stream_get_state, (const pa_stream* s), (s), PA_STREAM_FAILED)
OMBRIX_PULSE_FORWARD(size_t, pa_stream_readable_size, (const pa_stream* s), (s), static_cast<size_t>(-1))
OMBRIX_PULSE_FORWARD(int, pa_stream_peek, (pa_stream * s, const void** data, size_t* n), (s, data, n), -1)
OMBRIX_PULSE_FORWARD(int, pa_stream_drop, (pa_stream * s), (s), -1)

#undef OMBRIX_PULSE_FORWARD
#undef OMBRIX_PULSE_FORWARD_VOID
