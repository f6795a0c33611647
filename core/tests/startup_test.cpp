// What `run` assembles before the loop starts, on the headless host.
#include <gtest/gtest.h>

#include <filesystem>

#include "capture/capture_state.hpp"
#include "context/context.hpp"
#include "framework/headless/headless_host.hpp"
#include "lib/run.hpp"
#include "libcurl/on_demand.hpp"
#include "platform/fake/fake_services.hpp"
#include "shortcuts/shortcut_state.hpp"
#include "speaker/audio_state.hpp"
#include "whisper/whisper_state.hpp"

using namespace ombrix;
namespace fs = std::filesystem;

namespace {

// Declared first in the test, it is destroyed last, after the app that uses the folder.
struct TempDir {
  fs::path path;
  TempDir() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char tmpl[] = "/tmp/ombrix-startup-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// Assembles the app with the product's context but faked platform services, and reads each state
// before a command could change it. The one command call comes at the end for that reason.
TEST(Startup, EveryManagedStateHoldsItsStartValue) {
  TempDir dir;
  auto context = build_context();
  auto host = std::make_unique<fw::HeadlessHost>();
  // The app takes ownership of the host in the next line, so this plain pointer is the way back to
  // it and is valid as long as the app lives.
  auto* h = host.get();
  fw::App app(std::move(host), context.permissions);
  ASSERT_TRUE(
      assemble(app, context, {dir.path / "config", dir.path / "data", "/usr/bin/ombrix"}, platform::fake_services()));

  auto& audio = app.state<speaker::AudioState>();
  // The value() unwraps the result of taking the lock; the has_value() after it asks about the
  // content, here that no capture task exists.
  EXPECT_FALSE(audio.capture_task->lock().value()->has_value());
  // This ties the state to the default configuration, and the literals below fix what the defaults
  // are. Changing a default therefore fails this test until the number here is changed too.
  EXPECT_EQ(*audio.current_vad_config->lock().value(), speaker::VadConfig{});
  const speaker::VadConfig v = *audio.current_vad_config->lock().value();
  EXPECT_TRUE(v.enabled);
  EXPECT_EQ(v.hop_size, 1024u);
  // Exact comparison works for these floats because the literal carries the f suffix and so rounds
  // to the same value.
  EXPECT_EQ(v.sensitivity_rms, 0.012f);
  EXPECT_EQ(v.peak_threshold, 0.035f);
  EXPECT_EQ(v.silence_chunks, 45u);
  EXPECT_EQ(v.min_speech_chunks, 7u);
  EXPECT_EQ(v.pre_speech_chunks, 12u);
  EXPECT_EQ(v.noise_gate_threshold, 0.003f);
  EXPECT_EQ(v.max_recording_duration_secs, 180u);
  EXPECT_FALSE(*audio.is_capturing->lock().value());

  auto& capture = app.state<capture::CaptureState>();
  // The pointers are followed before locking or loading, so a state whose shared part was not
  // created would crash here.
  EXPECT_TRUE(capture.captured_images->lock().value()->empty());
  EXPECT_FALSE(capture.overlay_active->load());

  EXPECT_FALSE(*app.state<shortcuts::WindowVisibility>().is_hidden.lock().value());
  EXPECT_TRUE(app.state<shortcuts::RegisteredShortcuts>().shortcuts.lock().value()->empty());
  EXPECT_TRUE(app.state<shortcuts::MoveWindowState>().active_moves.lock().value()->empty());

  auto& whisper = app.state<whisper::WhisperState>();
  EXPECT_FALSE(whisper.decoder_state->lock().value()->has_value());
  EXPECT_FALSE(whisper.model_context.lock().value()->has_value());
  EXPECT_FALSE(whisper.active_model_id.lock().value()->has_value());
  EXPECT_FALSE(whisper.download_cancelled->load());

  // libcurl and what it brings come with the first request, not at start.
  EXPECT_FALSE(libcurl::loaded());

  // The preloaded database exists and is migrated before any page loads.
  EXPECT_TRUE(fs::exists(dir.path / "config" / "ombrix.db"));

  // A type can be managed only once: a second registration keeps the first.
  EXPECT_FALSE(app.states().manage(std::make_shared<shortcuts::WindowVisibility>()));

  // Commands reach the dispatcher; a page from our origin may call them from any window.
  h->call_from("capture-overlay-3", "get_app_version", Json::object());
  // The answer list may be indexed only once an answer has arrived, so a timeout has to end the
  // test here.
  ASSERT_TRUE(h->wait_answers(1));
  // The version is written out, so raising the application's version means changing it here as
  // well.
  EXPECT_EQ(h->answers()[0].outcome.value(), "0.2.0");
}

// Checks the window definition as plain data, with no app or host. The size and flags belong
// together: a 600 by 54 strip without decorations that cannot be resized, takes no focus at
// creation and stays off the taskbar.
TEST(Startup, TheMainWindowIsTheFramelessOverlay) {
  auto def = main_window_def();
  EXPECT_EQ(def.label, "main");
  EXPECT_EQ(def.title, "Ombrix - AI Assistant");
  EXPECT_EQ(def.width, 600);
  EXPECT_EQ(def.height, 54);
  EXPECT_FALSE(def.resizable);
  EXPECT_FALSE(def.decorations);
  EXPECT_TRUE(def.transparent);
  EXPECT_FALSE(def.focus);
  EXPECT_TRUE(def.skip_taskbar);
  EXPECT_TRUE(def.content_protected);
  EXPECT_TRUE(def.visible_on_all_workspaces);
  EXPECT_FALSE(def.always_on_top);
}
