#pragma once
// Managed state of local speech recognition.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.hpp"

namespace ombrix::whisper {

struct ModelContext;  // a loaded model
struct DecoderState;  // one decoding state made from a context

struct WhisperState {
  std::shared_ptr<Guarded<std::optional<std::shared_ptr<DecoderState>>>> decoder_state =
      std::make_shared<Guarded<std::optional<std::shared_ptr<DecoderState>>>>();
  std::shared_ptr<std::atomic<bool>> download_cancelled = std::make_shared<std::atomic<bool>>(false);
  Guarded<std::optional<std::shared_ptr<ModelContext>>> model_context;
  Guarded<std::optional<std::string>> active_model_id;
};

}  // namespace ombrix::whisper
