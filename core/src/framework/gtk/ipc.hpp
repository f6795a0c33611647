#pragma once
// Page <-> core: calls arrive as JSON text through a script-message handler
// with reply ("invoke") and are answered with JSON text on the main thread,
// behind anything queued for the page before; events reach the page as
// `<page global>.emit(name, payload)`.
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "framework/gtk/host_window.hpp"

namespace ombrix::fw {

// Calls are read and answered through JavaScriptCore in this process, which
// runs no script: its interpreter does, and without the JIT it builds no
// machine-code stubs and pool (~1.8 MiB resident in this process). Pages keep
// theirs: they run in the web process, which reads its own options. Call before
// any view exists. Only the first call sets the option: JavaScriptCore freezes
// its options once it has started in this process, and writing one then
// crashes the process (a second host in one process, as tests make).
void read_calls_without_jit();

// Registers the page's call handler on the window's content manager; calls
// go to `w.hooks->call` with the window's label and its page's origin.
void receive_calls(HostWindow& w);

// Run first in every page: tells it its window's label.
std::string label_script(std::string_view page_global, std::string_view label);

// Hands one event to the page.
std::string event_script(std::string_view page_global, std::string_view event, const Json& payload);

}  // namespace ombrix::fw
