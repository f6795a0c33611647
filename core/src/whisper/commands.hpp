#pragma once
// The speech-model commands: catalogue, download and cancel, load, unload,
// active model, delete, and transcription. All run as tasks.
#include <span>

#include "framework/command.hpp"

namespace ombrix::whisper {

inline constexpr std::string_view kLogTag = "ombrix_lib::whisper::commands";
inline constexpr std::string_view kLockError = "Lock error: poisoned lock: another task failed inside";

// whisper_list_models, whisper_download_model, whisper_cancel_download,
// whisper_load_model, whisper_unload_model, whisper_get_active_model,
// whisper_delete_model
std::span<const CommandSpec> model_commands();

// whisper_transcribe
std::span<const CommandSpec> transcription_commands();

}  // namespace ombrix::whisper
