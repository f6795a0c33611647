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

// Registers the page's call handler on the window's content manager; calls
// go to `w.hooks->call` with the window's label and its page's origin.
void receive_calls(HostWindow& w);

// Run first in every page: tells it its window's label.
std::string label_script(std::string_view page_global, std::string_view label);

// Hands one event to the page.
std::string event_script(std::string_view page_global, std::string_view event, const Json& payload);

}  // namespace ombrix::fw
