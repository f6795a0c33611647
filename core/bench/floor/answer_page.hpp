// The floor's answer page: the bar expanded with its answer panel, as the app
// shows it, holding an answer already formatted as plain HTML.
#pragma once

#include <string>

namespace ombrix::floor {

/**
 * The whole page. Its script appends a last paragraph to the answer a few
 * times, scrolls to the end in the next frame as the app does, and posts to
 * the "floor" message handler a JSON object {"paint_ms": [...]}: for each
 * append, the time from the change to the second animation frame after it.
 */
std::string answer_page();

}  // namespace ombrix::floor
