/*
 * Runs a capture from its stream to the events the page receives. Three loops pull batches through
 * a StreamReader: detect hands them to a SpeechSegmenter, record gathers one clip, and listen cuts
 * a series of chunks through a ListenBuffer; the audio then goes through encode_clip. Each loop
 * returns an Outcome, and only an ended one goes on to finish, which stops the stream and gives up
 * the slot. After an abort the stop token also keeps send from emitting.
 */
#include "speaker/capture_tasks.hpp"

#include <algorithm>
#include <chrono>
#include <new>

#include "base/log.hpp"
#include "base/result.hpp"
#include "speaker/clip_encoding.hpp"
#include "speaker/listen_buffer.hpp"
#include "speaker/segmentation.hpp"

namespace ombrix::speaker {
namespace {

constexpr std::string_view kTag = "ombrix_lib::speaker::commands";
constexpr float kListenGateThreshold = 0.003f;

enum class Outcome { ended, aborted };

// Events of a task leave only while it has not been aborted.
void send(fw::App& app, std::stop_token stop, const std::string& event, const Json& payload) {
  if (!stop.stop_requested()) app.emit(event, payload);
}

Outcome detect(fw::App& app, const VadConfig& config, SpeakerStream& stream, std::uint32_t rate, std::stop_token stop) {
  SpeechSegmenter segmenter(config, rate);
  StreamReader reader(stream);
  std::vector<float> samples;
  std::vector<SegmentEvent> events;
  // Moves the samples out of the speech events, so `events` has to be cleared before the next
  // batch.
  auto deliver = [&] {
    for (auto& event : events) {
      switch (event.kind) {
        case SegmentEvent::Kind::speech_start:
          send(app, stop, "speech-start", nullptr);
          break;
        case SegmentEvent::Kind::discarded:
          send(app, stop, "speech-discarded", "Audio too short (likely background noise)");
          break;
        case SegmentEvent::Kind::speech: {
          auto clip = encode_clip(std::move(event.samples), rate);
          if (clip) {
            send(app, stop, "speech-detected", *clip);
          } else if (!event.forced) {
            // Reached only for a segment that was not forced; a forced one that cannot be encoded
            // is dropped without a message.
            log::error(kTag, "Failed to encode speech to WAV");
            send(app, stop, "audio-encoding-error", "Failed to encode speech");
          }
          break;
        }
      }
    }
  };
  for (;;) {
    // Whatever is queued, in one go: the same samples in the same order as one by one.
    auto next = reader.next_batch(stop, samples);
    if (next.kind == StreamReader::Next::Kind::aborted) return Outcome::aborted;
    events.clear();
    if (next.kind == StreamReader::Next::Kind::end) {
      // The device or the sound server went away mid-sentence: what was said still counts.
      segmenter.finish(events);
      deliver();
      return Outcome::ended;
    }
    segmenter.push(samples, events);
    deliver();
  }
}

Outcome record(fw::App& app, const VadConfig& config, SpeakerStream& stream, std::uint32_t rate, std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  // At 48000 Hz and 180 seconds this is 8640000 samples. The multiplication saturates, so a huge
  // configured duration gives a huge limit instead of wrapping round to a small one.
  const std::uint64_t sample_limit = saturating_mul(rate, config.max_recording_duration_secs);
  const std::chrono::duration<double> time_limit(static_cast<double>(config.max_recording_duration_secs));
  std::vector<float> recording;
  try {
    // Capped at the longest clip that can be encoded, so a long configured duration does not claim
    // memory that no clip could use.
    recording.reserve(static_cast<std::size_t>(std::min(sample_limit, kMaxClipSamples)));
  } catch (const std::bad_alloc&) {
    // It grows as it fills instead.
  }
  const auto started = Clock::now();
  // Shared with the listener's handler, which holds its own reference, so the flag stays alive for
  // as long as the handler does.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  fw::ScopedListener listener(app.events(), app.events().listen("manual-stop-continuous", on_manual_stop(flag)));
  send(app, stop, "continuous-recording-start", config.max_recording_duration_secs);

  StreamReader reader(stream);
  std::vector<float> samples;
  bool done = false;
  while (!done && !flag->load()) {
    auto next = reader.next_batch_or_tick(stop, kStopTick, samples);
    if (next.kind == StreamReader::Next::Kind::aborted) return Outcome::aborted;
    // The tick hands control back when no samples arrive, so the loop condition can notice a
    // manual stop even on a silent stream.
    if (next.kind == StreamReader::Next::Kind::tick) continue;
    if (next.kind == StreamReader::Next::Kind::end) {
      log::warn(kTag, "Audio stream ended unexpectedly");
      break;
    }
    // The samples of one batch arrived together.
    const auto elapsed = Clock::now() - started;
    for (float x : samples) {
      // Tested for each sample so that a manual stop takes effect inside a batch; the rest of that
      // batch is left out.
      if (flag->load()) {
        done = true;
        break;
      }
      recording.push_back(x);
      // Paced by samples but valued by the clock: at 48000 Hz the event goes out at samples 48000,
      // 96000 and so on, and carries the whole seconds elapsed when the batch arrived.
      if (recording.size() % rate == 0)
        send(app, stop, "recording-progress",
             static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()));
      // Whichever limit comes first ends the recording; the clock covers a stream that delivers
      // fewer samples per second than `rate`.
      if (recording.size() >= sample_limit || elapsed >= time_limit) {
        done = true;
        break;
      }
    }
  }

  // From here a manual stop has no effect. What was recorded is still gated, encoded and sent,
  // even when the stream ended early.
  listener.reset();
  if (!recording.empty()) {
    soft_noise_gate_in_place(recording, config.noise_gate_threshold);
    auto clip = encode_clip(std::move(recording), rate);
    if (clip) {
      send(app, stop, "speech-detected", *clip);
    } else {
      log::error(kTag, "Failed to encode continuous audio: {}", clip.error());
      send(app, stop, "audio-encoding-error", clip.error());
    }
  } else {
    log::warn(kTag, "No audio captured in continuous mode");
    send(app, stop, "audio-encoding-error", "No audio recorded");
  }
  // An abort may have come during the encoding, and finish must then be skipped just as after an
  // abort inside the loop.
  if (stop.stop_requested()) return Outcome::aborted;
  send(app, stop, "continuous-recording-stopped", nullptr);
  return Outcome::ended;
}

Result<std::string> listen_chunk(std::vector<float> samples, std::uint32_t rate) {
  soft_noise_gate_in_place(samples, kListenGateThreshold);
  return encode_clip(std::move(samples), rate);
}

Outcome listen(fw::App& app, SpeakerStream& stream, std::uint32_t rate, std::uint64_t interval_secs,
               std::uint64_t duration_secs, std::stop_token stop) {
  const std::uint64_t interval = saturating_mul(rate, interval_secs);
  ListenBuffer buffer(interval, saturating_mul(duration_secs, rate), listen_quiet_cut(interval, rate));
  auto flag = std::make_shared<std::atomic<bool>>(false);
  fw::ScopedListener listener(app.events(), app.events().listen("manual-stop-listen", on_manual_stop(flag)));
  send(app, stop, "listen-recording-start", interval_secs);

  StreamReader reader(stream);
  std::vector<float> samples;
  bool stopped = false;
  while (!stopped && !flag->load()) {
    auto next = reader.next_batch_or_tick(stop, kStopTick, samples);
    if (next.kind == StreamReader::Next::Kind::aborted) return Outcome::aborted;
    if (next.kind == StreamReader::Next::Kind::tick) continue;
    if (next.kind == StreamReader::Next::Kind::end) {
      log::warn(kTag, "Listen mode audio stream ended");
      break;
    }
    for (float x : samples) {
      if (flag->load()) {
        stopped = true;
        break;
      }
      auto step = buffer.push(x, rate);
      if (step.progress_secs) send(app, stop, "listen-recording-progress", *step.progress_secs);
      if (step.chunk) {
        // A chunk that fails to encode is only logged, and listening goes on with the next one.
        auto clip = listen_chunk(std::move(*step.chunk), rate);
        if (clip)
          send(app, stop, "listen-audio-chunk", *clip);
        else
          log::error(kTag, "Failed to encode listen chunk: {}", clip.error());
      }
    }
  }

  listener.reset();
  // Samples still in the buffer at the end become a last chunk; if that one cannot be encoded, it
  // is left out without a message.
  if (auto rest = buffer.remainder()) {
    if (auto clip = listen_chunk(std::move(*rest), rate)) send(app, stop, "listen-audio-chunk", *clip);
  }
  if (stop.stop_requested()) return Outcome::aborted;
  send(app, stop, "listen-capture-stopped", nullptr);
  return Outcome::ended;
}

// After a task that ended by itself: its stream goes first, then its slot
// entry. A stream that ended by itself (its device or the sound server went
// away) ends the capture too: the capturing flag is cleared and the page hears
// why in "capture-stopped".
void finish(fw::App& app, SpeakerStream& stream, const SlotTask& self, std::stop_token stop) {
  stop_speaker_stream(stream);
  auto& state = app.state<AudioState>();
  if (auto why = stream.end_reason(); why && !stop.stop_requested()) {
    // Cleared before the event goes out, so a page that reacts to "capture-stopped" finds the flag
    // already down. A poisoned lock leaves the flag as it is, and the event is still sent.
    if (auto capturing = state.is_capturing->lock()) **capturing = false;
    send(app, stop, "capture-stopped", Json{{"reason", *why}});
  }
  // Comes last so that no new start can reserve the slot before the old stream has been stopped.
  // If the slot has since passed to another start, this changes nothing.
  leave_capture_slot(state, self);
}

}  // namespace

fw::NativeHandler on_manual_stop(std::shared_ptr<std::atomic<bool>> flag) {
  return [flag = std::move(flag)](const Json&) { flag->store(true); };
}

void system_audio_capture_task(fw::App& app, VadConfig config, SpeakerStream stream, std::uint32_t sample_rate,
                               const std::shared_ptr<SlotTask>& self, std::stop_token stop) {
  const Outcome outcome =
      config.enabled ? detect(app, config, stream, sample_rate, stop) : record(app, config, stream, sample_rate, stop);
  // After an abort finish is skipped, and the stream is released when the parameter that owns it
  // is destroyed.
  if (outcome == Outcome::ended) finish(app, stream, *self, stop);
}

void listen_capture_task(fw::App& app, SpeakerStream stream, std::uint32_t sample_rate,
                         std::uint64_t chunk_interval_secs, std::uint64_t chunk_duration_secs,
                         const std::shared_ptr<SlotTask>& self, std::stop_token stop) {
  const Outcome outcome = listen(app, stream, sample_rate, chunk_interval_secs, chunk_duration_secs, stop);
  if (outcome == Outcome::ended) finish(app, stream, *self, stop);
}

}  // namespace ombrix::speaker
