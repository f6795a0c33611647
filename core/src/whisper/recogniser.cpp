/*
 * Loads whisper.cpp models, makes decoding states from them and runs recognitions, turning the
 * library's null pointers, return codes and exceptions into error texts. A model file passes
 * check_model_file before the engine opens it, and each decoding state holds a reference to the
 * context it was made from. A run builds its parameters afresh, then reads the segments back out
 * of the same state, so nothing else may use that state until recognise returns.
 */
#include "whisper/recogniser.hpp"

#include <whisper.h>

#include <mutex>

#include "base/log.hpp"
#include "base/result.hpp"
#include "whisper/model_file.hpp"
#include "whisper/recognition_threads.hpp"
#include "whisper/transcript.hpp"

namespace ombrix::whisper {
namespace {

constexpr std::string_view kTag = "ombrix_lib::whisper::commands";

whisper_context_params context_params() {
  whisper_context_params p = whisper_context_default_params();
  p.use_gpu = false;
  // whisper.cpp's own default: the fused attention takes about a quarter
  // less time for the encoder and for each decoded token on the processor.
  p.flash_attn = true;
  p.gpu_device = 0;
  p.dtw_token_timestamps = false;
  p.dtw_aheads_preset = WHISPER_AHEADS_NONE;
  p.dtw_n_top = -1;
  p.dtw_aheads = {0, nullptr};
  p.dtw_mem_size = 134217728;
  return p;
}

whisper_full_params full_params() {
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  p.greedy.best_of = 1;
  p.language = nullptr;  // detected by the recogniser
  p.translate = false;
  // A state can serve many runs; this keeps the text of an earlier clip from prompting the decoder
  // in the next one.
  p.no_context = true;
  p.single_segment = false;
  p.print_special = false;
  p.print_progress = false;
  p.print_realtime = false;
  p.print_timestamps = false;
  return p;
}

// Codes without a case of their own keep their number in the text: -2 ends in "Error code: -2".
std::string failure_text(int rc) {
  switch (rc) {
    case -1:
      return "Failed to calculate the spectrogram for some reason.";
    case 7:
      return "Failed to run the encoder.";
    case 8:
      return "Failed to run the decoder.";
    default:
      return fmt::format("Generic whisper error. Varies depending on the function. Error code: {}", rc);
  }
}

}  // namespace

void free_context(whisper_context* ctx) noexcept { whisper_free(ctx); }

void free_state(whisper_state* state) noexcept { whisper_free_state(state); }

Result<std::shared_ptr<ModelContext>> load_whisper_context(const std::filesystem::path& file) {
  // The engine's log callback is process-wide, so it is set once, and before the first load so
  // that the load's own messages are filtered too.
  static std::once_flag quiet;
  std::call_once(quiet, quiet_engine_logs);
  // The detailed reason goes to the log only; the caller gets the same text as when the engine
  // itself fails to load the file.
  if (auto ok = check_model_file(file); !ok) {
    log::info(kTag, "Model file {} is not a whisper model: {}", file.string(), ok.error());
    return std::unexpected("Failed to load model: " + std::string(kNoContext));
  }
  whisper_context* ctx = whisper_init_from_file_with_params_no_state(file.c_str(), context_params());
  if (!ctx) return std::unexpected("Failed to load model: " + std::string(kNoContext));
  return std::make_shared<ModelContext>(ModelContext{Handle<whisper_context, free_context>(ctx)});
}

Result<std::shared_ptr<DecoderState>> make_decoder_state(std::shared_ptr<ModelContext> context) {
  // `context` must not be null. It is used here first and moved into the new record only after the
  // state exists.
  whisper_state* state = whisper_init_state(context->ctx.get());
  if (!state) return std::unexpected("Failed to create whisper state: " + std::string(kNoContext));
  return std::make_shared<DecoderState>(DecoderState{std::move(context), Handle<whisper_state, free_state>(state)});
}

Result<std::string> recognise(DecoderState& state, const std::vector<float>& samples, int threads) {
  whisper_full_params params = full_params();
  // Zero and negative counts both take the default.
  params.n_threads = threads > 0 ? threads : recognition_threads();
  // An English-only model knows one language: detecting it would cost a
  // whole extra encoder pass and change nothing.
  if (!whisper_is_multilingual(state.context->ctx.get())) params.language = "en";
  int rc = 0;
  // An exception from the engine, a failed allocation for example, becomes an error text here
  // instead of reaching the caller.
  try {
    rc = whisper_full_with_state(state.context->ctx.get(), state.state.get(), params, samples.data(),
                                 static_cast<int>(samples.size()));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Transcription failed: {}", e.what()));
  } catch (...) {
    return std::unexpected(std::string("Transcription failed: unknown error"));
  }
  if (rc != 0) return std::unexpected("Transcription failed: " + failure_text(rc));

  std::string joined;
  const int segments = whisper_full_n_segments_from_state(state.state.get());
  for (int i = 0; i < segments; ++i) {
    // The text belongs to the state and lasts only until its next run, so the bytes are copied
    // into `joined`.
    const char* text = whisper_full_get_segment_text_from_state(state.state.get(), i);
    if (!text) return std::unexpected(std::string("Failed to get segment text: Whisper returned a null pointer."));
    std::string_view segment(text);
    // Checked one segment at a time, so the index in the error counts from the start of that
    // segment. One bad segment discards the whole result.
    if (auto ok = check_utf8(segment); !ok) return std::unexpected("Failed to get segment text: " + ok.error());
    joined.append(segment);
    joined.push_back(' ');
  }
  // Segments "a" and "b" give "a b "; no segments give an empty text, which is a success.
  return joined;
}

void quiet_engine_logs() {
  whisper_log_set(
      [](ggml_log_level level, const char* text, void*) {
        if (level != GGML_LOG_LEVEL_WARN && level != GGML_LOG_LEVEL_ERROR) return;
        // A string_view must not be built from a null pointer, so null becomes an empty line and
        // is dropped below.
        std::string_view line(text ? text : "");
        while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (line.empty()) return;
        log::write(level == GGML_LOG_LEVEL_ERROR ? log::Level::error : log::Level::warn, "whisper.cpp", line);
      },
      nullptr);
}

}  // namespace ombrix::whisper
