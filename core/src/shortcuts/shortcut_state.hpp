#pragma once
// Shortcut bookkeeping shared by the shortcut commands and the handler.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"

namespace ombrix::shortcuts {

// Action name -> the shortcut text registered for it.
struct RegisteredShortcuts {
  Guarded<std::map<std::string, std::string>> shortcuts;
};

// Direction -> the stop flag of the repeated move while its key is held.
struct MoveWindowState {
  Guarded<std::map<std::string, std::shared_ptr<std::atomic<bool>>>> active_moves;
};

// True while the toggle shortcut has hidden the overlay.
struct WindowVisibility {
  Guarded<bool> is_hidden{false};
};

}  // namespace ombrix::shortcuts
