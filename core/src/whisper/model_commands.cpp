/*
 * Carries out the commands that list, download, load, unload and delete speech models. A handler
 * that takes a model id first turns it into a catalogue entry and a path through model_file, and
 * passes failures back as error text in its result. Loading fills three fields of WhisperState,
 * the context, the decoding state and the active id, each behind its own lock; unloading empties
 * them, and deletion consults the active id. Downloading and cancelling meet in the shared cancel
 * flag.
 */
#include <cstdlib>
#include <system_error>

#include "base/log.hpp"
#include "base/result.hpp"
#include "framework/args.hpp"
#include "whisper/catalogue.hpp"
#include "whisper/commands.hpp"
#include "whisper/download.hpp"
#include "whisper/recogniser.hpp"
#include "whisper/whisper_state.hpp"

namespace ombrix::whisper {
namespace {

std::unexpected<std::string> lock_error() { return std::unexpected(std::string(kLockError)); }

// The catalogue entry of `modelId` and its file in the models folder.
struct ModelFile {
  SpeechModelInfo model;
  std::filesystem::path dir;
  std::filesystem::path file;
};

// The path is built from the catalogue's filename, not from the caller's text, so an id outside
// the catalogue ends in an error before a path exists. The join must come before the return, which
// moves the folder out.
Result<ModelFile> model_file(CommandContext& ctx) {
  auto id = args::required<std::string>(ctx.call, "modelId", args::as_string);
  if (!id) return std::unexpected(id.error());
  auto dir = get_models_dir(ctx.app);
  if (!dir) return std::unexpected(dir.error());
  auto model = find_model(*id);
  if (!model) return std::unexpected(fmt::format("Model '{}' not found", shown_model_id(*id)));
  auto file = *dir / model->filename;
  return ModelFile{std::move(*model), std::move(*dir), std::move(file)};
}

// A failed lookup counts as no file, so callers answer that the model is not downloaded rather
// than pass on the system's error.
bool file_exists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec) && !ec;
}

CommandResult whisper_list_models(CommandContext& ctx) {
  auto dir = get_models_dir(ctx.app);
  if (!dir) return std::unexpected(dir.error());
  auto models = available_models();
  mark_downloaded_models(models, *dir);
  Json out = Json::array();
  for (const auto& m : models) out.push_back(to_json(m));
  return out;
}

// Where a model is fetched from, and which certificate authority to trust
// besides the system's. Test builds may name a private HTTPS server in the
// environment, so the end-to-end tests download from one on loopback.
struct DownloadSource {
  std::string url;
  std::optional<std::filesystem::path> ca_file;
};

DownloadSource download_source(const SpeechModelInfo& model) {
#ifdef OMBRIX_AUTOMATION
  const char* repository = std::getenv("OMBRIX_E2E_MODEL_REPOSITORY");
  if (repository && std::string_view(repository).starts_with("https://")) {
    DownloadSource source{fmt::format("{}/resolve/main/{}", repository, model.filename), std::nullopt};
    if (const char* ca = std::getenv("OMBRIX_E2E_MODEL_CA"); ca && *ca) source.ca_file = ca;
    return source;
  }
#endif
  return {model.download_url, std::nullopt};
}

CommandResult whisper_download_model(CommandContext& ctx) {
  auto target = model_file(ctx);
  if (!target) return std::unexpected(target.error());
  // The download holds its own handle to the shared flag for as long as it runs.
  std::shared_ptr<std::atomic<bool>> cancelled = ctx.app.state<WhisperState>().download_cancelled;
  fw::App& app = ctx.app;
  DownloadSource source = download_source(target->model);
  // The job holds a raw pointer to the flag and a reference to the app, so both must outlive it;
  // download_model returns its result while the local shared handle is still in scope.
  DownloadJob job{target->model,
                  std::move(source.url),
                  target->dir,
                  std::move(source.ca_file),
                  cancelled.get(),
                  ctx.stop,
                  [&app](const std::string& event, const Json& payload) { app.emit(event, payload); }};
  auto done = download_model(job);
  if (!done) return std::unexpected(done.error());
  return Json(*done);
}

// Sets the flag and answers at once, so the reply does not mean that the download has ended.
CommandResult whisper_cancel_download(CommandContext& ctx) {
  ctx.app.state<WhisperState>().download_cancelled->store(true);
  log::info(kLogTag, "Whisper download cancellation requested");
  return Json("Download cancellation requested");
}

// The file is loaded before a lock is taken, so a missing or unreadable one leaves the model in
// use as it was. "whisper-loaded" goes out only once all three fields are set; a failure is told
// in the command's result alone.
CommandResult whisper_load_model(CommandContext& ctx) {
  auto target = model_file(ctx);
  if (!target) return std::unexpected(target.error());
  const std::string& id = target->model.id;
  if (!file_exists(target->file))
    return std::unexpected(fmt::format("Model '{}' not downloaded. Please download it first.", id));

  log::info(kLogTag, "Loading model '{}' from {}", id, target->file.string());
  ctx.app.emit("whisper-loading", Json(id));

  // The file is read on the blocking pool, with no lock of the state held.
  auto job = ctx.app.runtime().spawn_blocking([file = target->file] { return load_whisper_context(file); });
  Result<std::shared_ptr<ModelContext>> loaded;
  try {
    loaded = job.get();
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Task failed: {}", e.what()));
  }
  if (!loaded) return std::unexpected(loaded.error());

  auto& state = ctx.app.state<WhisperState>();
  {
    auto context = state.model_context.lock();
    if (!context) return lock_error();
    **context = std::move(*loaded);
  }
  {
    // Lock order: the context before the decoding state.
    auto context = state.model_context.lock();
    if (!context) return lock_error();
    // The lock was let go between the two blocks, so an unload may have emptied the context
    // meanwhile; dereferencing it unchecked would follow a null pointer.
    if (!**context) return std::unexpected(std::string("Context not loaded"));
    // Built before the slot is locked, so a failure here leaves the earlier decoding state in
    // place.
    auto decoder = make_decoder_state(***context);
    if (!decoder) return std::unexpected(decoder.error());
    auto slot = state.decoder_state->lock();  // waits for a running transcription
    if (!slot) return lock_error();
    **slot = std::move(*decoder);  // the earlier state (and, with it, its model) goes here
  }
  {
    auto active = state.active_model_id.lock();
    if (!active) return lock_error();
    **active = id;
  }
  ctx.app.emit("whisper-loaded", Json(id));
  log::info(kLogTag, "Model '{}' loaded successfully", id);
  return Json(fmt::format("Model '{}' loaded successfully", id));
}

// Takes the three locks one after another, never two together, so it cannot deadlock against the
// nested pair in whisper_load_model. With nothing loaded it still succeeds.
CommandResult whisper_unload_model(CommandContext& ctx) {
  auto& state = ctx.app.state<WhisperState>();
  {
    auto context = state.model_context.lock();
    if (!context) return lock_error();
    (*context)->reset();
  }
  {
    auto slot = state.decoder_state->lock();
    if (!slot) return lock_error();
    (*slot)->reset();
  }
  {
    auto active = state.active_model_id.lock();
    if (!active) return lock_error();
    (*active)->reset();
  }
  return Json("Model unloaded");
}

CommandResult whisper_get_active_model(CommandContext& ctx) {
  auto active = ctx.app.state<WhisperState>().active_model_id.lock();
  if (!active) return lock_error();
  if (!**active) return nullptr;
  return Json(***active);
}

CommandResult whisper_delete_model(CommandContext& ctx) {
  auto target = model_file(ctx);
  if (!target) return std::unexpected(target.error());
  const std::string& id = target->model.id;
  {
    auto active = ctx.app.state<WhisperState>().active_model_id.lock();
    if (!active) return lock_error();
    // An empty active id equals no catalogue id, so with nothing loaded the deletion goes on.
    if (**active == id)
      return std::unexpected(fmt::format("Cannot delete model '{}' while it is loaded. Unload it first.", id));
  }
  if (!file_exists(target->file)) return Json(fmt::format("Model '{}' was not downloaded", id));
  std::error_code ec;
  std::filesystem::remove(target->file, ec);
  if (ec) return std::unexpected("Failed to delete model file: " + ec.message());
  log::info(kLogTag, "Model '{}' deleted", id);
  return Json(fmt::format("Model '{}' deleted successfully", id));
}

// Downloading, loading and unloading have their own thread, as they can block for long: on the
// network, on reading the file, or on a running transcription that holds the decoding state.
constexpr CommandSpec kCommands[] = {
    {"whisper_list_models", RunsOn::task, whisper_list_models},
    {"whisper_download_model", RunsOn::own_thread, whisper_download_model},
    {"whisper_cancel_download", RunsOn::task, whisper_cancel_download},
    {"whisper_load_model", RunsOn::own_thread, whisper_load_model},
    {"whisper_unload_model", RunsOn::own_thread, whisper_unload_model},
    {"whisper_get_active_model", RunsOn::task, whisper_get_active_model},
    {"whisper_delete_model", RunsOn::task, whisper_delete_model},
};

}  // namespace

std::span<const CommandSpec> model_commands() { return kCommands; }

}  // namespace ombrix::whisper
