// Commands keep answering while long work holds on, on an app with two command
// workers as on a 2-processor machine: listen mode captures the test session's
// PulseAudio null sink, a model download stalls on a real HTTPS server on
// 127.0.0.1 (headers sent, then nothing) and a screenshot's grab hangs; stop
// and cancel must still answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/result.hpp"
#include "framework/app_dirs.hpp"
#include "platform/linux/pulse_audio.hpp"
#include "speaker/audio_state.hpp"
#include "support/event_recorder.hpp"
#include "support/headless_app.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_certificate.hpp"

namespace {

using namespace ombrix;
using namespace std::chrono_literals;

// A screen whose grabs wait until the test lets them go, as an X server that
// stopped answering would; its monitor list still comes at once.
class HangingScreen final : public platform::ScreenGrab {
 public:
  explicit HangingScreen(std::shared_ptr<platform::ScreenGrab> real) : real_(std::move(real)) {}

  Result<std::vector<platform::ScreenMonitor>> monitors() override { return real_->monitors(); }
  Result<platform::RgbaImage> grab(const platform::ScreenMonitor& monitor) override {
    {
      std::unique_lock lock(m_);
      ++grabbing_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      --grabbing_;
    }
    return real_->grab(monitor);
  }

  bool wait_grabbing(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return grabbing_ > 0; });
  }
  int grabbing() {
    std::lock_guard lock(m_);
    return grabbing_;
  }
  void release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::shared_ptr<platform::ScreenGrab> real_;
  std::mutex m_;
  std::condition_variable cv_;
  int grabbing_ = 0;
  bool released_ = false;
};

// Sets an environment variable while the app (made after it, gone before it) lives.
struct ScopedEnv {
  ScopedEnv(const char* variable, const std::string& value) : name(variable) {
    ::setenv(name, value.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): no thread of the app runs yet
  }
  ~ScopedEnv() {
    ::unsetenv(name);  // NOLINT(concurrency-mt-unsafe): the app's threads are joined by now
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  const char* name;
};

// Generous enough for a machine loaded to several times its processors; an
// answer that waits for the held work never comes within it.
constexpr auto kLimit = 60s;

struct CommandWorkers : ::testing::Test {
  test::TestCertificate cert;
  test::ScratchDir data;
  test::Gate never;  // the stalled transfer is never continued
  test::LoopbackHttpServer server{[this](const test::HttpRequest&, test::HttpResponder& out) {
                                    out.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 147951465\r\n\r\n");
                                    never.wait(out.stop_token(), 10min);
                                  },
                                  cert.files()};
  ScopedEnv repository{"OMBRIX_E2E_MODEL_REPOSITORY", server.origin()};
  ScopedEnv authority{"OMBRIX_E2E_MODEL_CA", cert.certificate().string()};
  std::shared_ptr<HangingScreen> screen;
  test::HeadlessApp h{{.services =
                           [this](platform::Services& s) {
                             screen = std::make_shared<HangingScreen>(s.screen);
                             s.screen = screen;
                             s.audio = platform::make_system_audio();
                           },
                       .dirs = fw::AppDirs{data.path() / "config", data.path()},
                       .runtime = {.workers = 2}}};
  // Declared last, so it goes first: a grab still waiting is let go before the app ends.
  struct Release {
    HangingScreen& screen;
    ~Release() { screen.release(); }
  } release{*screen};
  test::EventRecorder rec{h.app, {"listen-recording-progress"}};

  void SetUp() override {
    if (std::system("pactl info >/dev/null 2>&1") != 0) {
      if (std::getenv("OMBRIX_TEST_SESSION_INNER")) FAIL() << "the test session's PulseAudio server is not running";
      GTEST_SKIP() << "no PulseAudio server (run inside scripts/lib/test-session)";
    }
  }

  // Runs the main thread's work until `done` holds or the limit passes.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      h.host->wait_answers(h.host->answers().size() + 1, 2ms);
      h.host->pump();
    }
    return true;
  }
  // The answer to the call of `name`, if one came.
  std::optional<std::string> answer(std::string_view name) {
    for (const auto& a : h.host->answers())
      if (a.name == name) return test::shown(a.outcome);
    return std::nullopt;
  }
  bool answered(std::string_view name) { return answer(name).has_value(); }
  bool capture_slot_empty() { return !**h.app.state<speaker::AudioState>().capture_task->lock(); }
};

TEST_F(CommandWorkers, StopAndCancelAnswerWhileListeningADownloadAndAScreenshotHoldOn) {
  h.host->call_from("main", "start_listen_capture", {{"config", nullptr}, {"deviceId", nullptr}});
  ASSERT_TRUE(pump_until([&] { return answered("start_listen_capture"); }));
  ASSERT_EQ(answer("start_listen_capture"), "null");
  ASSERT_TRUE(rec.wait_count("listen-recording-progress", 1, kLimit)) << "the listen task records the null sink";

  h.host->call_from("main", "whisper_download_model", {{"modelId", "base.en"}});
  ASSERT_TRUE(pump_until([&] { return !server.requests().empty(); })) << "the download reached the server";

  h.host->call_from("main", "capture_to_base64", Json::object());
  h.host->call_from("main", "stop_system_audio_capture", Json::object());
  h.host->call_from("main", "whisper_cancel_download", Json::object());
  ASSERT_TRUE(pump_until([&] {
    return screen->grabbing() > 0 && answered("stop_system_audio_capture") && answered("whisper_cancel_download");
  })) << "screenshot grabbing: "
      << screen->grabbing() << ", stop: " << answer("stop_system_audio_capture").value_or("no answer")
      << ", cancel: " << answer("whisper_cancel_download").value_or("no answer");
  EXPECT_EQ(answer("stop_system_audio_capture"), "null");
  EXPECT_EQ(answer("whisper_cancel_download"), "\"Download cancellation requested\"");
  // They answered while the screenshot still held on.
  EXPECT_FALSE(answered("capture_to_base64"));
  EXPECT_EQ(screen->grabbing(), 1);
  EXPECT_TRUE(pump_until([&] { return capture_slot_empty(); })) << "the listen task ended";

  // The held work ends as it would have: the download by the cancel, the screenshot once the grab comes back.
  ASSERT_TRUE(pump_until([&] { return answered("whisper_download_model"); }));
  EXPECT_EQ(answer("whisper_download_model"), "\"Download cancelled for 'base.en'\"");
  screen->release();
  ASSERT_TRUE(pump_until([&] { return answered("capture_to_base64"); }));
  EXPECT_TRUE(answer("capture_to_base64")->starts_with("\"")) << *answer("capture_to_base64");
  EXPECT_FALSE(std::filesystem::exists(data.path() / "models" / "ggml-base.en.bin"));
}

}  // namespace
