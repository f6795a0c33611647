// The audio commands on the real PulseAudio server of the test session: the
// endpoint lists, the probe, speech played into a null sink coming back as
// clips, and captures whose sink or server goes away. Tests that kill, stop
// or re-route a server run one of their own, so the session's stays as it is
// for the tests beside them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/linux/pulse_audio.hpp"
#include "speaker/audio_config.hpp"
#include "speaker/audio_state.hpp"
#include "support/event_recorder.hpp"
#include "support/headless_app.hpp"
#include "support/wav_clip.hpp"

using namespace ombrix;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using speaker::VadConfig;

namespace {

const std::vector<std::string> kEvents = {"capture-started",
                                          "capture-stopped",
                                          "speech-start",
                                          "speech-detected",
                                          "speech-discarded",
                                          "continuous-recording-start",
                                          "recording-progress",
                                          "continuous-recording-stopped",
                                          "listen-capture-started",
                                          "listen-recording-start",
                                          "listen-recording-progress",
                                          "listen-audio-chunk",
                                          "listen-capture-stopped"};

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool server_reachable() { return std::system("pactl info >/dev/null 2>&1") == 0; }

std::vector<float> read_f32(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// 16-bit mono WAV; answers the samples as the server will play them.
std::vector<float> write_wav(const fs::path& path, const std::vector<float>& samples, std::uint32_t rate) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  std::vector<float> played;
  for (float x : samples) {
    auto s = static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
    u16(static_cast<std::uint16_t>(s));
    played.push_back(static_cast<float>(s) / 32768.0f);
  }
  return played;
}

// Normalised cross-correlation of `clip` against `ref` at the best lag within
// [from, to): a coarse search on 16-sample means, then a fine one around it.
double best_correlation(const std::vector<float>& clip, const std::vector<float>& ref, long from, long to) {
  auto ncc = [&](const std::vector<float>& a, const std::vector<float>& b, long lag) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      long j = lag + static_cast<long>(i);
      double y = (j >= 0 && j < static_cast<long>(b.size())) ? b[static_cast<std::size_t>(j)] : 0.0;
      ab += a[i] * y;
      aa += double{a[i]} * a[i];
      bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
  };
  auto decimate = [](const std::vector<float>& v) {
    std::vector<float> out(v.size() / 16);
    for (std::size_t i = 0; i < out.size(); ++i) {
      float s = 0;
      for (int k = 0; k < 16; ++k) s += v[i * 16 + static_cast<std::size_t>(k)];
      out[i] = s / 16;
    }
    return out;
  };
  auto c16 = decimate(clip), r16 = decimate(ref);
  long coarse = from / 16;
  double best = -1;
  for (long lag = from / 16; lag < to / 16; ++lag)
    if (double v = ncc(c16, r16, lag); v > best) best = v, coarse = lag;
  best = -1;
  for (long lag = coarse * 16 - 32; lag <= coarse * 16 + 32; ++lag) best = std::max(best, ncc(clip, ref, lag));
  return best;
}

fs::path work_dir(const std::string& name) {
  const char* work = std::getenv("OMBRIX_TEST_WORK");
  fs::path dir = fs::path(work ? work : fs::temp_directory_path().string()) / (name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// espeak-ng speech at 48 kHz with 1 s of silence before and 2 s after, as a
// 16-bit WAV file to play.
fs::path speech_wav(const fs::path& dir, const std::string& name, const std::string& sentence) {
  auto wav = dir / (name + ".raw.wav"), raw = dir / (name + ".f32");
  EXPECT_EQ(std::system(("espeak-ng -v en-us -s 160 -w '" + wav.string() + "' '" + sentence + "'").c_str()), 0);
  EXPECT_EQ(std::system(("sox '" + wav.string() + "' -r 48000 -e floating-point -b 32 -t f32 '" + raw.string() +
                         "' gain -3 2>/dev/null")
                            .c_str()),
            0);
  std::vector<float> fixture(48000, 0.0f);
  auto speech = read_f32(raw);
  fixture.insert(fixture.end(), speech.begin(), speech.end());
  fixture.insert(fixture.end(), 2 * 48000, 0.0f);
  write_wav(dir / (name + ".wav"), fixture, 48000);
  return dir / (name + ".wav");
}

// paplay of one file into one sink, in the background; ended when dropped.
class Player {
 public:
  Player(const fs::path& file, const std::string& sink) {
    std::string device = "--device=" + sink, path = file.string();
    char paplay[] = "paplay";
    char* argv[] = {paplay, device.data(), path.data(), nullptr};
    if (::posix_spawnp(&pid_, "paplay", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A PulseAudio server of the test's own with null sinks, reached through
// PULSE_SERVER by this process and the pactl it runs. Dropped: resumed if
// stopped, killed, and PULSE_SERVER unset.
class PrivateServer {
 public:
  explicit PrivateServer(const std::vector<std::string>& sinks) : dir_(work_dir("pulse")) {
    fs::permissions(dir_, fs::perms::owner_all);
    // Off every bus (the session's, or one found through the display): the
    // name there belongs to the session's server, and tests beside this one
    // start servers of their own.
    std::string cmd = "env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent XDG_RUNTIME_DIR='" +
                      dir_.string() + "' pulseaudio -D -n --exit-idle-time=-1 --use-pid-file=yes --log-target=file:'" +
                      (dir_ / "log").string() + "' -L 'module-native-protocol-unix auth-anonymous=1'";
    for (const auto& sink : sinks)
      cmd += " -L 'module-null-sink sink_name=" + sink +
             " rate=48000 norewinds=1 sink_properties=device.description=" + sink + "'";
    started_ = std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
    const std::string server = "unix:" + (dir_ / "pulse" / "native").string();
    ::setenv("PULSE_SERVER", server.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): no stream is open yet
    for (int i = 0; i < 200 && !server_reachable(); ++i) std::this_thread::sleep_for(50ms);
    const std::string text = run("cat '" + (dir_ / "pulse" / "pid").string() + "'");
    if (!text.empty()) pid_ = std::stoi(text);
  }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  ~PrivateServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGKILL);
    }
    ::unsetenv("PULSE_SERVER");  // NOLINT(concurrency-mt-unsafe): the test's streams have ended
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool ready() const { return started_ && pid_ > 0 && server_reachable(); }
  void signal(int sig) const { ::kill(pid_, sig); }

 private:
  fs::path dir_;
  bool started_ = false;
  pid_t pid_ = -1;
};

struct PulseCapture : ::testing::Test {
  test::HeadlessApp h;
  test::EventRecorder rec{h.app, kEvents};
  std::vector<std::string> modules;

  void SetUp() override {
    if (!server_reachable()) {
      if (std::getenv("OMBRIX_TEST_SESSION_INNER")) FAIL() << "the test session's PulseAudio server is not running";
      GTEST_SKIP() << "no PulseAudio server (run inside scripts/lib/test-session)";
    }
    h.app.state<platform::Services>().audio = platform::make_system_audio();
  }
  void TearDown() override {
    for (auto& m : modules) run("pactl unload-module " + m + " 2>/dev/null");
  }
  // A null sink of our own: nothing else plays into it.
  std::string null_sink(const std::string& name, std::uint32_t rate = 48000) {
    std::string index = run("pactl load-module module-null-sink sink_name=" + name + " rate=" + std::to_string(rate) +
                            " channels=2 norewinds=1 sink_properties=device.description=" + name);
    EXPECT_FALSE(index.empty());
    modules.push_back(index);
    return index;
  }
  std::string call(std::string name, Json args = Json::object()) {
    return test::shown(test::invoke(h.app, std::move(name), std::move(args), &rec).get());
  }
  bool slot_empties() {
    auto& state = h.app.state<speaker::AudioState>();
    for (int i = 0; i < 1000; ++i) {
      if (!**state.capture_task->lock()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // The capture threads running in this process.
  static std::size_t capture_threads() {
    std::size_t n = 0;
    for (auto& e : fs::directory_iterator("/proc/self/task")) {
      std::ifstream comm(e.path() / "comm");
      std::string name;
      if (std::getline(comm, name) && name == "ombrix-capture") ++n;
    }
    return n;
  }
};

}  // namespace

TEST_F(PulseCapture, ListsTheSinksAndProbesTheDefaultRate) {
  auto outputs = Json::parse(call("get_output_devices"));
  EXPECT_TRUE(std::ranges::count(outputs, Json{{"id", "test_out"}, {"name", "Test-Output"}, {"is_default", true}}) == 1)
      << outputs.dump();
  // The session has no microphone: sink monitors are no input endpoints.
  EXPECT_EQ(call("get_input_devices"), "[]");
  EXPECT_EQ(call("get_audio_sample_rate"), "48000");

  const std::string sink = "ombrix_rate_" + std::to_string(::getpid());
  null_sink(sink, 44100);
  auto listed = Json::parse(call("get_output_devices"));
  EXPECT_TRUE(std::ranges::count(listed, Json{{"id", sink}, {"name", sink}, {"is_default", false}}) == 1);
  EXPECT_EQ(call("start_listen_capture", {{"deviceId", sink}}), "null");
  EXPECT_EQ(rec.payloads("listen-capture-started"), std::vector<Json>{44100});
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
}

TEST_F(PulseCapture, SpeechPlayedIntoASinkComesBackAsClips) {
  const fs::path dir = fs::path(std::getenv("OMBRIX_TEST_WORK") ? std::getenv("OMBRIX_TEST_WORK") : "/tmp") /
                       ("speech-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* sentences[] = {"The quick brown fox jumps over the lazy dog.",
                             "Voice activity detection should find three separate segments.",
                             "Every clip should sound like what was played."};
  // 1 s of silence, then each sentence followed by 2 s of silence.
  std::vector<float> fixture(48000, 0.0f);
  std::vector<long> onsets;
  for (int i = 0; i < 3; ++i) {
    auto wav = dir / ("s" + std::to_string(i) + ".wav"), raw = dir / ("s" + std::to_string(i) + ".f32");
    ASSERT_EQ(std::system(("espeak-ng -v en-us -s 160 -w '" + wav.string() + "' '" + sentences[i] + "'").c_str()), 0);
    ASSERT_EQ(std::system(("sox '" + wav.string() + "' -r 48000 -e floating-point -b 32 -t f32 '" + raw.string() +
                           "' gain -3 2>/dev/null")
                              .c_str()),
              0);
    auto speech = read_f32(raw);
    ASSERT_GT(speech.size(), 48000u);
    onsets.push_back(static_cast<long>(fixture.size()));
    fixture.insert(fixture.end(), speech.begin(), speech.end());
    fixture.insert(fixture.end(), 2 * 48000, 0.0f);
  }
  auto played = write_wav(dir / "speech.wav", fixture, 48000);

  const std::string sink = "ombrix_speech_" + std::to_string(::getpid());
  null_sink(sink);
  EXPECT_EQ(call("start_system_audio_capture", {{"vadConfig", nullptr}, {"deviceId", sink}}), "null");
  EXPECT_EQ(rec.payloads("capture-started"), std::vector<Json>{48000});
  ASSERT_EQ(std::system(("paplay --device=" + sink + " '" + (dir / "speech.wav").string() + "'").c_str()), 0);
  ASSERT_TRUE(rec.wait_count("speech-detected", 3, 30s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
  EXPECT_EQ(rec.count("speech-detected"), 3u);
  EXPECT_EQ(rec.count("speech-start"), 3u);
  EXPECT_EQ(rec.count("speech-discarded"), 0u);

  auto clips = rec.payloads("speech-detected");
  for (std::size_t k = 0; k < clips.size(); ++k) {
    auto clip = test::read_clip(clips[k].get<std::string>());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sample_rate, 48000u);
    // The clip starts with its lead-in, at most 12 hops before the sentence.
    double r = best_correlation(clip->as_floats(), played, onsets[k] - 72000, onsets[k] + 24000);
    EXPECT_GT(r, 0.95) << "clip " << k;
  }
  fs::remove_all(dir);
}

TEST_F(PulseCapture, UnloadingTheChosenSinkMidSentenceEndsTheCaptureWithItsReason) {
  const fs::path dir = work_dir("gone");
  const auto first = speech_wav(dir, "first", "The meeting moves to Thursday because the room is taken.");
  const auto again = speech_wav(dir, "again", "Can everyone hear me now?");
  const std::string sink = "ombrix_gone_" + std::to_string(::getpid());
  auto module = null_sink(sink);
  // One speech hop makes a segment worth sending: the one open at the unload holds speech.
  VadConfig eager;
  eager.min_speech_chunks = 1;
  EXPECT_EQ(call("start_system_audio_capture", {{"vadConfig", speaker::write_vad_config(eager)}, {"deviceId", sink}}),
            "null");
  {
    Player player(first, sink);
    ASSERT_TRUE(rec.wait_count("speech-start", 1, 20s));
    ::testing::internal::CaptureStderr();
    run("pactl unload-module " + module);
    modules.clear();
    ASSERT_TRUE(rec.wait_count("capture-stopped", 1, 10s));
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ombrix_lib::speaker::pulse] System audio capture ended: The output device \"" + sink +
                       "\" was disconnected"),
              std::string::npos)
        << err;
  }
  // The sentence under way still came as a clip, before the end.
  EXPECT_EQ(rec.count("speech-detected"), 1u);
  if (rec.count("speech-detected") == 1) {
    auto clip = test::read_clip(rec.payloads("speech-detected")[0].get<std::string>());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sample_rate, 48000u);
    EXPECT_GE(clip->samples.size(), 1024u);
  }
  auto names = rec.names();
  EXPECT_LT(std::ranges::find(names, "speech-detected"), std::ranges::find(names, "capture-stopped"));
  const Json lost = {{"reason", "The output device \"" + sink + "\" was disconnected"}};
  EXPECT_EQ(rec.payloads("capture-stopped"), std::vector<Json>{lost});
  EXPECT_TRUE(slot_empties());
  EXPECT_EQ(call("get_capture_status"), "false");

  // The sink comes back: a new start captures from it.
  null_sink(sink);
  rec.clear();
  EXPECT_EQ(call("start_system_audio_capture", {{"vadConfig", nullptr}, {"deviceId", sink}}), "null");
  EXPECT_EQ(call("get_capture_status"), "true");
  Player player(again, sink);
  ASSERT_TRUE(rec.wait_count("speech-detected", 1, 20s));
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
  EXPECT_EQ(rec.payloads("capture-stopped"), std::vector<Json>{nullptr});
}

TEST_F(PulseCapture, WithNoDeviceChosenTheCaptureFollowsTheDefaultOutput) {
  PrivateServer server({"speakers"});
  ASSERT_TRUE(server.ready());
  const fs::path dir = work_dir("follow");
  const auto sentence = speech_wav(dir, "s", "This plays on the headset.");
  EXPECT_EQ(call("start_system_audio_capture", {{"vadConfig", nullptr}, {"deviceId", nullptr}}), "null");
  // A headset is plugged in and becomes the default output.
  const std::string headset = run("pactl load-module module-null-sink sink_name=headset rate=44100 norewinds=1");
  ASSERT_FALSE(headset.empty());
  run("pactl set-default-sink headset");
  {
    // What plays there is heard, without a restart (the sink's mix rate differs: the server resamples).
    Player player(sentence, "headset");
    ASSERT_TRUE(rec.wait_count("speech-detected", 1, 20s));
  }
  // The headset is unplugged: the server's new default takes over.
  run("pactl unload-module " + headset);
  for (int i = 0; i < 200 && run("pactl get-default-sink") != "speakers"; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(run("pactl get-default-sink"), "speakers");
  {
    Player player(sentence, "speakers");
    ASSERT_TRUE(rec.wait_count("speech-detected", 2, 20s));
  }
  EXPECT_EQ(rec.count("capture-stopped"), 0u);
  EXPECT_EQ(call("get_capture_status"), "true");
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
}

TEST_F(PulseCapture, AKilledServerEndsTheCaptureAndLaterStartsFailWithAReason) {
  PrivateServer server({"doomed"});
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(capture_threads(), 0u);

  VadConfig manual;
  manual.enabled = false;
  EXPECT_EQ(
      call("start_system_audio_capture", {{"vadConfig", speaker::write_vad_config(manual)}, {"deviceId", "doomed"}}),
      "null");
  ASSERT_TRUE(rec.wait_count("recording-progress", 1, 10s));
  EXPECT_EQ(capture_threads(), 1u);
  server.signal(SIGKILL);
  ASSERT_TRUE(rec.wait_count("capture-stopped", 1, 10s));
  // The recording so far is still sent, then the capture ends with why.
  EXPECT_EQ(rec.count("speech-detected"), 1u);
  EXPECT_EQ(rec.count("continuous-recording-stopped"), 1u);
  auto reason = rec.payloads("capture-stopped")[0];
  ASSERT_TRUE(reason.is_object() && reason["reason"].is_string()) << reason.dump();
  EXPECT_TRUE(reason["reason"].get<std::string>().starts_with("Lost the connection to the sound server (PulseAudio): "))
      << reason.dump();
  EXPECT_TRUE(slot_empties());
  EXPECT_EQ(call("get_capture_status"), "false");
  // The capture thread is gone.
  for (int i = 0; i < 100 && capture_threads() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(capture_threads(), 0u);

  // With no server at all, starts fail and say why; nothing is marked as capturing.
  rec.clear();
  const std::string refused =
      "Cannot capture system audio: Cannot reach the sound server (PulseAudio): Connection refused";
  EXPECT_EQ(call("start_listen_capture"), "error: " + refused);
  EXPECT_EQ(call("start_system_audio_capture", {{"vadConfig", nullptr}, {"deviceId", nullptr}}), "error: " + refused);
  EXPECT_EQ(rec.count("capture-started") + rec.count("listen-capture-started"), 0u);
  EXPECT_EQ(call("get_capture_status"), "false");
  EXPECT_EQ(call("get_output_devices"),
            "error: Failed to get output devices: Cannot reach the sound server (PulseAudio): Connection refused");
}

TEST_F(PulseCapture, AStoppedServerAnswersErrorsInTimeWhileOtherCallsGoOn) {
  PrivateServer server({"frozen"});
  ASSERT_TRUE(server.ready());
  // A capture running when the server stops ends when no audio comes, and says why.
  EXPECT_EQ(call("start_listen_capture", {{"deviceId", "frozen"}}), "null");
  ASSERT_TRUE(rec.wait_count("listen-recording-progress", 1, 10s));
  server.signal(SIGSTOP);
  ASSERT_TRUE(rec.wait_count("capture-stopped", 1, 10s));
  EXPECT_EQ(rec.count("listen-capture-stopped"), 1u);
  const Json stalled = {{"reason",
                         "No audio came from the output device \"frozen\" for 3000 ms: the sound server (PulseAudio) "
                         "stopped sending it"}};
  EXPECT_EQ(rec.payloads("capture-stopped"), std::vector<Json>{stalled});
  EXPECT_EQ(call("get_capture_status"), "false");
  rec.clear();

  const auto began = std::chrono::steady_clock::now();
  auto outputs = test::invoke(h.app, "get_output_devices", Json::object(), &rec);
  auto inputs = test::invoke(h.app, "get_input_devices", Json::object(), &rec);
  // The queries wait off the main thread: a call made meanwhile answers first.
  EXPECT_EQ(call("check_system_audio_access"), "true");
  EXPECT_NE(outputs.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(call("get_capture_status"), "false");
  ASSERT_EQ(outputs.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(inputs.wait_for(20s), std::future_status::ready);
  const auto took = std::chrono::steady_clock::now() - began;
  RecordProperty("queries_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(test::shown(outputs.get()),
            "error: Failed to get output devices: The sound server (PulseAudio) is not answering");
  EXPECT_EQ(test::shown(inputs.get()),
            "error: Failed to get input devices: The sound server (PulseAudio) is not answering");
  // Bounded: both ran side by side, each within its few seconds.
  EXPECT_LT(took, 15s);

  for (const Json& device : {Json(nullptr), Json("frozen")})
    EXPECT_EQ(call("start_system_audio_capture", {{"vadConfig", nullptr}, {"deviceId", device}}),
              "error: Cannot capture system audio: The sound server (PulseAudio) is not answering")
        << device;
  EXPECT_EQ(rec.count("capture-started"), 0u);
  EXPECT_EQ(call("get_capture_status"), "false");
}
