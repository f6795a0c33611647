/*
 * Takes base64 WAV audio from a command call and answers the recognised text. The clip is decoded,
 * checked and brought to mono 16 kHz before anything is queued, and a quiet or short one is
 * answered with an empty text. Other clips go to the blocking pool, where the shared decoding
 * state is locked for the run and the joined text is cleaned afterwards. The first step that fails
 * ends the command with its error text.
 */
#include "base/log.hpp"
#include "base/result.hpp"
#include "framework/args.hpp"
#include "whisper/base64.hpp"
#include "whisper/commands.hpp"
#include "whisper/recogniser.hpp"
#include "whisper/signal.hpp"
#include "whisper/transcript.hpp"
#include "whisper/wav.hpp"
#include "whisper/whisper_state.hpp"

namespace ombrix::whisper {
namespace {

// On the -1 to 1 scale, about -46 dB relative to full scale.
constexpr double kQuietRms = 0.005;
constexpr std::size_t kFewestSamples = 1600;  // 0.1 s at 16 kHz
constexpr std::size_t kLoggedBytes = 100;

using DecoderSlot = std::shared_ptr<Guarded<std::optional<std::shared_ptr<DecoderState>>>>;

// The recognition itself, on the blocking pool. The decoding state stays
// locked for the whole run, so loads, unloads and other transcriptions wait.
Result<std::string> transcribe_samples(DecoderSlot slot, std::vector<float> samples) {
  // Declared outside the block so that the lock is released before the text is cleaned.
  Result<std::string> joined;
  {
    auto state = slot->lock();
    if (!state) return std::unexpected(std::string(kLockError));
    // Two stars pass the lock's result and its guard to reach the optional; two more, below, pass
    // the optional and the shared pointer.
    if (!**state) return std::unexpected(std::string("Whisper state not initialized"));
    joined = recognise(****state, samples);
  }
  if (!joined) return joined;
  return clean_transcript(*joined);
}

// The clip as one channel at 16 kHz. Every refusal comes before the
// resampled list is made.
Result<std::vector<float>> clip_samples(std::string_view base64) {
  auto bytes = decode_base64(base64);
  if (!bytes) return std::unexpected("Failed to decode audio: " + bytes.error());
  auto clip = read_wav(*bytes);
  if (!clip) return std::unexpected("Failed to read WAV: " + clip.error());
  auto samples = clip->format == SampleFormat::integer ? collect_int16_samples(*clip) : collect_float_samples(*clip);
  if (auto bounded = bound_samples(samples); !bounded) return std::unexpected("Failed to read WAV: " + bounded.error());
  samples = downmix_to_mono(std::move(samples), clip->channels);
  // Counted after the mix-down, so in frames: ten minutes at 48000 Hz are 28,800,000 frames, or
  // 9,600,000 samples at 16 kHz, exactly the limit, whatever the channel count.
  if (auto fits = check_clip_bounds(samples.size(), clip->sample_rate); !fits)
    return std::unexpected("Failed to read WAV: " + fits.error());
  return resample_to_16k(std::move(samples), clip->sample_rate);
}

CommandResult whisper_transcribe(CommandContext& ctx) {
  auto audio = args::required<std::string>(ctx.call, "audioBase64", args::as_string);
  if (!audio) return std::unexpected(audio.error());
  // The rate is always taken from the clip's header; the argument is only checked.
  if (auto rate = args::required<std::uint32_t>(ctx.call, "sampleRate", args::as_u32); !rate)
    return std::unexpected(rate.error());

  auto samples = clip_samples(*audio);
  if (!samples) return std::unexpected(samples.error());
  const std::size_t n = samples->size();
  const double level = rms(*samples);
  // The length test also catches an empty clip, whose level is a NaN and compares false. Bit
  // depths that the collectors do not take arrive here as empty lists too.
  if (level < kQuietRms || n < kFewestSamples) {
    log::info(kLogTag, "Skipping transcription: audio too quiet or too short (rms={:.6f}, len={})", level, n);
    return Json("");
  }

  auto& state = ctx.app.state<WhisperState>();
  DecoderSlot slot = state.decoder_state;
  std::string model;
  {
    // Held only while the id is copied for the log, not during the recognition.
    auto active = state.active_model_id.lock();
    if (!active) return std::unexpected(std::string(kLockError));
    model = (*active)->value_or("");
  }
  log::info(kLogTag, "Transcribing audio: {} samples, model: {}", n, model);

  // The job owns its samples and a reference to the slot. `samples` is moved from here, which is
  // why its length was taken earlier.
  auto job = ctx.app.runtime().spawn_blocking([slot = std::move(slot), list = std::move(*samples)]() mutable {
    return transcribe_samples(std::move(slot), std::move(list));
  });
  Result<std::string> text;
  try {
    text = job.get();
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Task failed: {}", e.what()));
  }
  if (!text) return std::unexpected(text.error());
  log::info(kLogTag, "Transcription result: {}", utf8_prefix(*text, kLoggedBytes));
  return Json(*text);
}

constexpr CommandSpec kCommands[] = {
    {"whisper_transcribe", RunsOn::own_thread, whisper_transcribe},
};

}  // namespace

std::span<const CommandSpec> transcription_commands() { return kCommands; }

}  // namespace ombrix::whisper
