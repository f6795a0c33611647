#pragma once
// whisper.cpp behind our own records: a loaded model (context) and a decoding
// state made from it. A decoding state keeps its context alive; the state is
// freed before its reference to the context goes.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/handle.hpp"
#include "base/result.hpp"

struct whisper_context;
struct whisper_state;

namespace ombrix::whisper {

// whisper_free and whisper_free_state, for handles in files that do not see whisper.h.
void free_context(whisper_context* ctx) noexcept;
void free_state(whisper_state* state) noexcept;

struct ModelContext {
  Handle<whisper_context, free_context> ctx;
};

struct DecoderState {
  std::shared_ptr<ModelContext> context;  // declared first: released after the state
  Handle<whisper_state, free_state> state;
};

inline constexpr std::string_view kNoContext = "Failed to create a new whisper context.";

// Reads a model file into a context on the processor. The file is checked
// first; one that is not a whisper model never reaches whisper.cpp.
// Errors: "Failed to load model: {}".
Result<std::shared_ptr<ModelContext>> load_whisper_context(const std::filesystem::path& file);

// Errors: "Failed to create whisper state: {}".
Result<std::shared_ptr<DecoderState>> make_decoder_state(std::shared_ptr<ModelContext> context);

// One recognition run on `state` with the program's parameters; answers the
// segment texts joined, each followed by one blank, or the error text
// ("Transcription failed: {}", "Failed to get segment text: {}"). `threads`
// 0 takes recognition_threads() (benchmarks set other counts).
Result<std::string> recognise(DecoderState& state, const std::vector<float>& samples, int threads = 0);

// The engine's own diagnostics: warnings and errors go to our log, the rest is dropped.
void quiet_engine_logs();

}  // namespace ombrix::whisper
