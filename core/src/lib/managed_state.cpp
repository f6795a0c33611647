/*
 * Creates one default-constructed object per shared state and gives it to the registry, where
 * other code finds it by type, so this has to run before the first such lookup.
 */
#include "lib/managed_state.hpp"

#include "capture/capture_state.hpp"
#include "shortcuts/shortcut_state.hpp"
#include "speaker/audio_state.hpp"
#include "whisper/whisper_state.hpp"

namespace ombrix {

void manage_states(fw::StateRegistry& states) {
  states.manage(std::make_shared<speaker::AudioState>());
  states.manage(std::make_shared<capture::CaptureState>());
  states.manage(std::make_shared<shortcuts::WindowVisibility>());
  states.manage(std::make_shared<shortcuts::RegisteredShortcuts>());
  states.manage(std::make_shared<shortcuts::MoveWindowState>());
  states.manage(std::make_shared<whisper::WhisperState>());
}

}  // namespace ombrix
