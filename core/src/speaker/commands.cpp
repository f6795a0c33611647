/*
 * Carries out the page's audio requests: starting and stopping captures, keeping the detection
 * settings, and listing endpoints. Both capture commands check their arguments and then share one
 * start routine, which holds the capture slot while it opens the stream and hands that stream to
 * an abortable task. The slot, the capturing flag and the stored settings live in AudioState, each
 * behind its own lock, and a lock that cannot be taken becomes an error text. A stop aborts the
 * slot before it clears the flag.
 */
#include "speaker/commands.hpp"

#include <fmt/format.h>

#include <thread>

#include "base/log.hpp"
#include "base/result.hpp"
#include "framework/args.hpp"
#include "platform/services.hpp"
#include "speaker/audio_config.hpp"
#include "speaker/capture_slot.hpp"
#include "speaker/capture_tasks.hpp"
#include "speaker/clip_encoding.hpp"
#include "speaker/config_limits.hpp"
#include "speaker/endpoints.hpp"
#include "speaker/segmentation.hpp"

namespace ombrix::speaker {
namespace {

using namespace std::chrono_literals;
constexpr std::string_view kTag = "ombrix_lib::speaker::commands";

std::string lock_failure(std::string_view step) { return fmt::format("{}: {}", step, kPoisonedLock); }

// "default", the empty text and none all mean the default output endpoint.
std::optional<std::string> device_choice(const std::optional<std::string>& device_id) {
  if (!device_id || device_id->empty() || *device_id == "default") return std::nullopt;
  return device_id;
}

// The body of a capture task, given its stream, its slot entry and its stop token.
using TaskBody = std::function<void(SpeakerStream, const std::shared_ptr<SlotTask>&, std::stop_token)>;
// Given the stream's rate: the task to start, or why the start fails.
using Prepare = std::function<Result<TaskBody>(std::uint32_t rate)>;

// Both starts: reserve the slot, open the stream, test its rate, prepare the
// task, set the capturing flag, announce the rate, start the task and hand it
// to its slot entry. A start that fails gives the slot back and releases its
// stream; one that a stop overtook starts nothing.
CommandResult start_capture(CommandContext& ctx, const std::function<Result<>()>& before_open,
                            const std::optional<std::string>& device_id, const Prepare& prepare,
                            const std::string& started_event) {
  auto& state = ctx.app.state<AudioState>();
  auto& services = ctx.app.state<platform::Services>();
  auto reserved = reserve_capture_slot(state);
  if (!reserved) return std::unexpected(reserved.error());
  std::shared_ptr<SlotTask> entry = std::move(*reserved);
  // Gives the slot back on each early return. It points at the local entry instead of copying it,
  // so emptying that entry at the end switches the guard off. Locals are destroyed in reverse
  // order, so a start that fails before the task is spawned releases its stream first and frees
  // the slot only then.
  struct GiveBack {
    AudioState& state;
    std::shared_ptr<SlotTask>* entry;
    ~GiveBack() {
      if (*entry) leave_capture_slot(state, **entry);
    }
  } give_back{state, &entry};

  // Runs with the slot held, so a start refused for the slot cannot overwrite stored settings.
  // What it stores stays stored even if the stream then fails to open.
  if (auto r = before_open(); !r) return std::unexpected(r.error());
  SpeakerStream stream = speaker_stream_new(services.audio, device_choice(device_id));
  // No capture starts on a stream that never opened (no sound server, no output device).
  if (const auto& why = stream.open_error()) return std::unexpected("Cannot capture system audio: " + *why);
  const std::uint32_t rate = stream.sample_rate();
  // Tested before any task exists, because the clip encoder refuses the same rates: at 192000 Hz
  // recording would run but no clip could be encoded.
  if (!sample_rate_supported(rate)) {
    log::error(kTag, "Invalid sample rate: {}", rate);
    return std::unexpected(invalid_sample_rate(rate));
  }
  auto body = prepare(rate);
  if (!body) return std::unexpected(body.error());
  // Opening the stream can take a while, and a stop may abort the entry meanwhile. The test comes
  // before the flag is set, so an overtaken start does not turn it on.
  if (entry->aborted()) return std::unexpected(std::string("Capture stopped while starting"));
  {
    auto capturing = state.is_capturing->lock();
    if (!capturing) return std::unexpected(lock_failure("Failed to set capturing state"));
    **capturing = true;
  }
  // Sent before the task is spawned, so the page is told the rate ahead of anything the task
  // sends.
  ctx.app.emit(started_event, rate);

  auto holder = std::make_shared<std::optional<SpeakerStream>>(std::move(stream));
  fw::TaskHandle task =
      ctx.app.runtime().spawn_abortable([holder, entry, body = std::move(*body)](std::stop_token stop) {
        // Takes the stream out of the shared holder, so that its life is tied to the body and not
        // to the last copy of the lambda.
        SpeakerStream owned = std::move(**holder);
        holder->reset();
        body(std::move(owned), entry, stop);
      });
  {
    auto slot = state.capture_task->lock();
    if (!slot) {
      task.abort();
      return std::unexpected(lock_failure("Failed to store task"));
    }
  }
  entry->attach(std::move(task));  // aborts it at once when a stop came in between
  entry.reset();                   // the slot keeps it
  return nullptr;
}

// Settings given with the call replace the stored ones, so a later start without any uses them
// again. The range check comes before the slot is reserved, so a bad value stores and opens
// nothing.
CommandResult start_system_audio_capture(CommandContext& ctx) {
  auto vad = args::optional<VadConfig>(ctx.call, "vadConfig", read_vad_config);
  if (!vad) return std::unexpected(vad.error());
  if (*vad) {
    if (auto fault = vad_config_fault(**vad)) return std::unexpected(*fault);
  }
  auto device_id = args::optional<std::string>(ctx.call, "deviceId", args::as_string);
  if (!device_id) return std::unexpected(device_id.error());
  auto& state = ctx.app.state<AudioState>();
  fw::App& app = ctx.app;

  auto store_given = [&]() -> Result<> {
    if (!*vad) return {};
    auto stored = state.current_vad_config->lock();
    if (!stored) return std::unexpected(lock_failure("Failed to acquire VAD config lock"));
    **stored = **vad;
    return {};
  };
  auto prepare = [&](std::uint32_t rate) -> Result<TaskBody> {
    VadConfig config;
    {
      // The stored settings serve both cases: a call with settings has stored them by now, and one
      // without takes what is there.
      auto stored = state.current_vad_config->lock();
      if (!stored) return std::unexpected(lock_failure("Failed to read VAD config"));
      config = **stored;
    }
    // The task outlives this call, so settings and rate are captured by value. The app is captured
    // by reference and must outlive the task.
    return [&app, config, rate](SpeakerStream stream, const std::shared_ptr<SlotTask>& self, std::stop_token stop) {
      system_audio_capture_task(app, config, std::move(stream), rate, self, stop);
    };
  };
  return start_capture(ctx, store_given, *device_id, prepare, "capture-started");
}

CommandResult start_listen_capture(CommandContext& ctx) {
  auto config = args::optional<ListenModeConfig>(ctx.call, "config", read_listen_mode_config);
  if (!config) return std::unexpected(config.error());
  auto device_id = args::optional<std::string>(ctx.call, "deviceId", args::as_string);
  if (!device_id) return std::unexpected(device_id.error());
  // Without settings the interval is 5 seconds and the window 10; these defaults go through the
  // same range check as given values.
  const ListenModeConfig settings = config->value_or(ListenModeConfig{5, 10});
  if (auto fault = listen_config_fault(settings)) return std::unexpected(*fault);
  fw::App& app = ctx.app;

  auto prepare = [&](std::uint32_t rate) -> Result<TaskBody> {
    return [&app, settings, rate](SpeakerStream stream, const std::shared_ptr<SlotTask>& self, std::stop_token stop) {
      listen_capture_task(app, std::move(stream), rate, settings.chunk_interval_secs, settings.chunk_duration_secs,
                          self, stop);
    };
  };
  return start_capture(ctx, [] { return Result<>{}; }, *device_id, prepare, "listen-capture-started");
}

// Aborts the slot, clears the flag and then tells the page, with pauses that add up to half a
// second. If the abort or the flag's lock fails, it returns at once and capture-stopped is not
// sent.
CommandResult stop_system_audio_capture(CommandContext& ctx) {
  auto& state = ctx.app.state<AudioState>();
  if (auto r = abort_capture_slot(state); !r) return std::unexpected(r.error());
  std::this_thread::sleep_for(300ms);
  {
    auto capturing = state.is_capturing->lock();
    if (!capturing) return std::unexpected(lock_failure("Failed to update capturing state"));
    **capturing = false;
  }
  std::this_thread::sleep_for(200ms);
  ctx.app.emit("capture-stopped", nullptr);
  return nullptr;
}

// Only sends the event: slot and flag stay as they are, and ending the recording is left to
// whoever listens for it.
CommandResult manual_stop_continuous(CommandContext& ctx) {
  ctx.app.emit("manual-stop-continuous", nullptr);
  std::this_thread::sleep_for(20ms);
  return nullptr;
}

CommandResult manual_stop_listen(CommandContext& ctx) {
  ctx.app.emit("manual-stop-listen", nullptr);
  std::this_thread::sleep_for(20ms);
  return nullptr;
}

CommandResult get_capture_status(CommandContext& ctx) {
  auto capturing = ctx.app.state<AudioState>().is_capturing->lock();
  if (!capturing) return std::unexpected(lock_failure("Failed to get capture status"));
  return **capturing;
}

// The new settings replace the old ones as a whole. A starting capture copies them, so an update
// does not alter the copy a running task already has.
CommandResult update_vad_config(CommandContext& ctx) {
  auto config = args::required<VadConfig>(ctx.call, "config", read_vad_config);
  if (!config) return std::unexpected(config.error());
  if (auto fault = vad_config_fault(*config)) return std::unexpected(*fault);
  auto stored = ctx.app.state<AudioState>().current_vad_config->lock();
  if (!stored) return std::unexpected(lock_failure("Failed to update VAD config"));
  **stored = *config;
  return nullptr;
}

CommandResult get_vad_config(CommandContext& ctx) {
  auto stored = ctx.app.state<AudioState>().current_vad_config->lock();
  if (!stored) return std::unexpected(lock_failure("Failed to get VAD config"));
  return write_vad_config(**stored);
}

CommandResult check_system_audio_access(CommandContext&) { return true; }

// The desktop's sound settings: pavucontrol, else GNOME's sound panel.
Result<> open_sound_settings(const platform::Launcher& launch) {
  auto opened = launch({"pavucontrol"});
  if (opened) return opened;
  auto gnome = launch({"gnome-control-center", "sound"});
  if (gnome) return gnome;
  return std::unexpected(opened.error() + "; " + gnome.error());
}

CommandResult request_system_audio_access(CommandContext& ctx) {
  auto opened = open_sound_settings(ctx.app.state<platform::Services>().launch);
  if (!opened) {
    log::error(kTag, "Failed to open sound settings: {}", opened.error());
    return std::unexpected(opened.error());
  }
  return nullptr;
}

CommandResult device_list(CommandContext& ctx, platform::AudioDirection direction, std::string_view failure) {
  auto devices = list_devices(*ctx.app.state<platform::Services>().audio, direction);
  if (!devices) {
    std::string text = fmt::format("{}: {}", failure, devices.error());
    // The text goes in as an argument, since braces in a system message would otherwise be read as
    // format fields.
    log::error(kTag, "{}", text);
    return std::unexpected(text);
  }
  Json out = Json::array();
  for (const auto& d : *devices) out.push_back(device_json(d));
  return out;
}

CommandResult get_input_devices(CommandContext& ctx) {
  return device_list(ctx, platform::AudioDirection::capture, "Failed to get input devices");
}

CommandResult get_output_devices(CommandContext& ctx) {
  return device_list(ctx, platform::AudioDirection::render, "Failed to get output devices");
}

// Learns the rate by opening a stream on the default output, without taking the slot. A failed
// opening is not reported here: the stream then keeps the rate it was created with, and that is
// returned.
CommandResult get_audio_sample_rate(CommandContext& ctx) {
  SpeakerStream stream = speaker_stream_new(ctx.app.state<platform::Services>().audio, std::nullopt);
  return stream.sample_rate();  // the stream is released on the way out
}

// The commands that open a stream or query the sound server get a thread of their own, because
// they can block; those that sleep or take a lock run as tasks.
constexpr CommandSpec kCommands[] = {
    {"start_system_audio_capture", RunsOn::own_thread, start_system_audio_capture},
    {"start_listen_capture", RunsOn::own_thread, start_listen_capture},
    {"stop_system_audio_capture", RunsOn::task, stop_system_audio_capture},
    {"manual_stop_continuous", RunsOn::task, manual_stop_continuous},
    {"manual_stop_listen", RunsOn::task, manual_stop_listen},
    {"get_capture_status", RunsOn::task, get_capture_status},
    {"update_vad_config", RunsOn::task, update_vad_config},
    {"get_vad_config", RunsOn::task, get_vad_config},
    // The sound server answers these, bounded in time: never on the main thread.
    {"get_input_devices", RunsOn::own_thread, get_input_devices},
    {"get_output_devices", RunsOn::own_thread, get_output_devices},
    {"get_audio_sample_rate", RunsOn::own_thread, get_audio_sample_rate},
    {"check_system_audio_access", RunsOn::quick, check_system_audio_access},
    {"request_system_audio_access", RunsOn::task, request_system_audio_access},
};

}  // namespace

std::span<const CommandSpec> speaker_commands() { return kCommands; }

}  // namespace ombrix::speaker
