// The audio commands and capture tasks on the headless app with the scripted
// audio system: answers, events in order, the single task slot and its races.
#include <gtest/gtest.h>

#include <thread>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "speaker/audio_config.hpp"
#include "speaker/audio_state.hpp"
#include "support/event_recorder.hpp"
#include "support/headless_app.hpp"
#include "support/wav_clip.hpp"

using namespace ombrix;
using namespace std::chrono_literals;
using platform::ScriptedAudio;
using speaker::VadConfig;
using V = std::vector<std::string>;

namespace {

// The recorder listens to these names, the two manual-stop signals included. It therefore counts
// as one native listener on each of those signals, which the native_count checks below have to
// allow for.
const std::vector<std::string> kAudioEvents = {"capture-started",
                                               "capture-stopped",
                                               "speech-start",
                                               "speech-detected",
                                               "speech-discarded",
                                               "audio-encoding-error",
                                               "continuous-recording-start",
                                               "recording-progress",
                                               "continuous-recording-stopped",
                                               "listen-capture-started",
                                               "listen-recording-start",
                                               "listen-recording-progress",
                                               "listen-audio-chunk",
                                               "listen-capture-stopped",
                                               "manual-stop-listen",
                                               "manual-stop-continuous"};

// This is the tail of the message; the commands put the step that failed in front of it.
const std::string kPoisoned = "poisoned lock: another task failed inside";

// Leaves the lock poisoned: the exception unwinds the scope while the guard is still held. The
// thrown int is caught right here, so the calling test goes on.
template <class T>
void poison(Guarded<T>& g) {
  try {
    auto held = g.lock();
    throw 0;
  } catch (int) {}
}

// Builds the JSON form of the default settings after an optional change. It checks no ranges, so
// tests can also build settings that the commands must refuse.
Json vad(std::function<void(VadConfig&)> change = {}) {
  VadConfig c;
  if (change) change(c);
  return speaker::write_vad_config(c);
}

// With detection disabled, the start command makes a manual recording instead of cutting speech
// segments. The maximum is captured by reference, which holds because vad() calls the lambda
// before it returns.
Json manual(std::uint64_t max_secs = 180) {
  return vad([&](VadConfig& c) {
    c.enabled = false;
    c.max_recording_duration_secs = max_secs;
  });
}

std::vector<float> level(std::size_t n, float value) { return std::vector<float>(n, value); }

// The member order matters: the audio reference, the recorder and the state reference are all
// taken from h, so h has to be built first and destroyed last.
struct SpeakerCommands : ::testing::Test {
  test::HeadlessApp h;
  ScriptedAudio& audio = *h.os->audio;
  test::EventRecorder rec{h.app, kAudioEvents};
  speaker::AudioState& state = h.app.state<speaker::AudioState>();

  std::future<fw::Outcome> call_async(std::string name, Json args = Json::object()) {
    // Handing over the recorder puts the answer into the same list as the events, as "answer:"
    // plus the command name. That makes the order of events and answers testable.
    return test::invoke(h.app, std::move(name), std::move(args), &rec);
  }
  std::string call(std::string name, Json args = Json::object()) {
    // Blocks until the command has answered and gives the answer as text: "null" for success
    // without a value, "error: ..." for a refusal, otherwise the JSON.
    return test::shown(call_async(std::move(name), std::move(args)).get());
  }
  // A null setting makes the command use the stored VAD settings, and a null device means the
  // default output.
  std::string start(Json vad_config = nullptr, Json device = nullptr) {
    return call("start_system_audio_capture", {{"vadConfig", vad_config}, {"deviceId", device}});
  }
  std::string listen(Json config = nullptr, Json device = nullptr) {
    return call("start_listen_capture", {{"config", config}, {"deviceId", device}});
  }
  // Starts and answers the capture that the start opened.
  std::shared_ptr<ScriptedAudio::Feed> started(const std::string& answer) {
    // The argument is evaluated first, so the command has already answered here. Taking the opened
    // capture also keeps it from turning up in a later next_open() that expects nothing. EXPECT is
    // used because ASSERT cannot leave a function that returns a value.
    EXPECT_EQ(answer, "null");
    auto feed = audio.next_open();
    EXPECT_TRUE(feed);
    return feed;
  }
  // Names recorded since the last clear, without the answers.
  V events() const {
    V out;
    for (auto& n : rec.names())
      if (!n.starts_with("answer:")) out.push_back(n);
    return out;
  }
  // Waits until the slot is empty (a task that ended by itself leaves it).
  bool slot_empties() {
    // Tries 500 times with 10 ms between, about 5 seconds in all. The lock lives just for the
    // condition, so it is free again during the sleep and the ending task can take it to clear the
    // slot.
    for (int i = 0; i < 500; ++i) {
      if (!**state.capture_task->lock()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

}  // namespace

// ---- endpoints, the probe and access ----

TEST_F(SpeakerCommands, DeviceListsStandInForWhatCannotBeRead) {
  platform::AudioEndpointList out;
  out.default_id = "sink_b";
  out.entries = {platform::AudioEndpoint{"sink_a", "Speakers A"}, std::nullopt,
                 platform::AudioEndpoint{std::nullopt, std::nullopt}, platform::AudioEndpoint{"sink_b", std::nullopt}};
  audio.set_endpoints(platform::AudioDirection::render, out);
  platform::AudioEndpointList in;
  in.default_id = "windows_input_0";  // not the id of an endpoint whose id was unreadable
  in.entries = {platform::AudioEndpoint{std::nullopt, "Mic"}};
  audio.set_endpoints(platform::AudioDirection::capture, in);
  EXPECT_EQ(call("get_output_devices"), R"([{"id":"sink_a","name":"Speakers A","is_default":false},)"
                                        R"({"id":"windows_output_2","name":"Speaker 2","is_default":false},)"
                                        R"({"id":"sink_b","name":"Speaker 3","is_default":true}])");
  EXPECT_EQ(call("get_input_devices"), R"([{"id":"windows_input_0","name":"Mic","is_default":false}])");

  // No endpoints is a valid answer, an empty list; a failure to list them is an error that carries
  // the reason.
  audio.set_endpoints(platform::AudioDirection::capture, platform::AudioEndpointList{});
  EXPECT_EQ(call("get_input_devices"), "[]");
  audio.set_endpoints(platform::AudioDirection::render, std::unexpected(std::string("Connection refused")));
  EXPECT_EQ(call("get_output_devices"), "error: Failed to get output devices: Connection refused");
  audio.set_endpoints(platform::AudioDirection::capture, std::unexpected(std::string("Access denied")));
  EXPECT_EQ(call("get_input_devices"), "error: Failed to get input devices: Access denied");
}

TEST_F(SpeakerCommands, SampleRateProbeOpensAndReleasesTheDefaultOutput) {
  struct Case {
    // A plan holds the error the opening fails with, if there is one, then the sample rate, and
    // whether the opening hangs until release_open().
    ScriptedAudio::OpenPlan plan;
    const char* answer;
  };
  // The probe reports 192000 although a capture start refuses that rate. When the output cannot be
  // opened, the probe answers 44100 instead of an error.
  const Case cases[] = {
      {{std::nullopt, 48000, false}, "48000"},
      {{std::nullopt, 192000, false}, "192000"},
      {{std::string("No default render device"), 48000, false}, "44100"},
  };
  for (const auto& c : cases) {
    audio.plan_open(c.plan);
    EXPECT_EQ(call("get_audio_sample_rate"), c.answer);
    // A failed opening leaves a feed as well, so the same checks hold for the three rows: the
    // default endpoint was asked for and nothing stayed open.
    auto feed = audio.next_open();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->endpoint(), std::nullopt);
    EXPECT_TRUE(feed->closed());
  }
  EXPECT_EQ(call("check_system_audio_access"), "true");
}

TEST_F(SpeakerCommands, SoundSettingsStartTheFirstProgramThatRuns) {
  auto& launch = h.app.state<platform::Services>().launch;
  std::vector<std::vector<std::string>> tried;
  auto launcher = [&](std::set<std::string> missing) {
    // The set of missing programs is copied because the parameter is gone once launcher() returns,
    // while the stored function is called later. The list of attempts is shared by reference so
    // that the test can read it.
    launch = [&tried, missing](const std::vector<std::string>& argv) -> Result<> {
      tried.push_back(argv);
      if (missing.contains(argv[0])) return std::unexpected("cannot start " + argv[0] + ": No such file or directory");
      return {};
    };
  };
  launcher({});
  EXPECT_EQ(call("request_system_audio_access"), "null");
  EXPECT_EQ(tried, (std::vector<std::vector<std::string>>{{"pavucontrol"}}));
  tried.clear();
  launcher({"pavucontrol"});
  EXPECT_EQ(call("request_system_audio_access"), "null");
  // The second program is tried after the first one failed, with its own argument; in the run
  // before, the first one started and nothing else was tried.
  EXPECT_EQ(tried, (std::vector<std::vector<std::string>>{{"pavucontrol"}, {"gnome-control-center", "sound"}}));
  launcher({"pavucontrol", "gnome-control-center"});
  // When both fail, the answer joins the two reasons in the order of the attempts.
  EXPECT_EQ(
      call("request_system_audio_access"),
      "error: cannot start pavucontrol: No such file or directory; cannot start gnome-control-center: No such file "
      "or directory");
}

// ---- settings ----

TEST_F(SpeakerCommands, EveryVadFieldIsCheckedOnStartAndUpdateAlike) {
  // Before the first update the stored settings are the defaults.
  EXPECT_EQ(call("get_vad_config"), vad().dump());
  struct Case {
    std::function<void(VadConfig&)> change;
    const char* fault;  // null: accepted
  };
  // The accepted rows sit on the limits and the refused ones just past them or far out. 1.0000001f
  // is the next float above 1.0, so the upper limit has no tolerance. Huge counts such as 1 << 40
  // must be refused too, not cut down to a smaller type.
  const Case cases[] = {
      {[](VadConfig& c) { c.sensitivity_rms = 0.0f; }, nullptr},
      {[](VadConfig& c) { c.sensitivity_rms = 1.0f; }, nullptr},
      {[](VadConfig& c) { c.max_recording_duration_secs = 0; }, nullptr},
      {[](VadConfig& c) { c.max_recording_duration_secs = 3600; }, nullptr},
      {[](VadConfig& c) { c.hop_size = 1; }, nullptr},
      {[](VadConfig& c) { c.hop_size = 16384; }, nullptr},
      {[](VadConfig& c) {
         c.peak_threshold = 1.0f;
         c.noise_gate_threshold = 0.0f;
         c.silence_chunks = 10000;
         c.min_speech_chunks = 0;
         c.pre_speech_chunks = 200;
       },
       nullptr},
      {[](VadConfig& c) { c.hop_size = 0; }, "Invalid hop_size: must be 1-16384"},
      {[](VadConfig& c) { c.hop_size = 16385; }, "Invalid hop_size: must be 1-16384"},
      {[](VadConfig& c) { c.hop_size = 1000000000; }, "Invalid hop_size: must be 1-16384"},
      {[](VadConfig& c) { c.sensitivity_rms = 1.0000001f; }, "Invalid sensitivity_rms: must be 0.0-1.0"},
      {[](VadConfig& c) { c.sensitivity_rms = -1.0f; }, "Invalid sensitivity_rms: must be 0.0-1.0"},
      {[](VadConfig& c) { c.peak_threshold = 2.0f; }, "Invalid peak_threshold: must be 0.0-1.0"},
      {[](VadConfig& c) { c.silence_chunks = 10001; }, "Invalid silence_chunks: must be <= 10000"},
      {[](VadConfig& c) { c.min_speech_chunks = 1ull << 40; }, "Invalid min_speech_chunks: must be <= 10000"},
      {[](VadConfig& c) { c.pre_speech_chunks = 201; }, "Invalid pre_speech_chunks: must be <= 200"},
      {[](VadConfig& c) { c.pre_speech_chunks = 1000000000000000000ull; }, "Invalid pre_speech_chunks: must be <= 200"},
      {[](VadConfig& c) { c.noise_gate_threshold = -0.001f; }, "Invalid noise_gate_threshold: must be 0.0-1.0"},
      {[](VadConfig& c) { c.max_recording_duration_secs = 3601; },
       "Invalid max_recording_duration_secs: must be <= 3600 (1 hour)"},
      // The first field out of range, in declaration order.
      {[](VadConfig& c) {
         c.sensitivity_rms = 2.0f;
         c.max_recording_duration_secs = 3601;
       },
       "Invalid sensitivity_rms: must be 0.0-1.0"},
  };
  for (const auto& c : cases) {
    Json config = vad(c.change);
    // Read anew for each row, because an accepted row replaces the stored settings and a refused
    // one has to leave that latest state alone.
    const std::string before = call("get_vad_config");
    if (!c.fault) {
      EXPECT_EQ(call("update_vad_config", {{"config", config}}), "null") << config.dump();
      // Comparing the whole dump shows that the settings come back field by field as they were
      // sent, not just that the update was answered.
      EXPECT_EQ(call("get_vad_config"), config.dump());
      continue;
    }
    const std::string refused = std::string("error: ") + c.fault;
    EXPECT_EQ(call("update_vad_config", {{"config", config}}), refused) << config.dump();
    EXPECT_EQ(start(config), refused) << config.dump();
    // Neither stored it, and the start opened nothing.
    EXPECT_EQ(call("get_vad_config"), before);
    // No waiting time is needed: the start has answered by now, so an opening would already be
    // there.
    EXPECT_EQ(audio.next_open(0ms), nullptr);
    EXPECT_EQ(events(), V{});
  }
  // Beyond the 32-bit range a float field reads as an infinity, which is refused too.
  const std::string stored = call("get_vad_config");
  for (const char* field : {"sensitivity_rms", "peak_threshold", "noise_gate_threshold"}) {
    // The largest finite float is about 3.4e38, so 1e39 fits the JSON number but not the field.
    // The range check has to catch both signs, since the conversion itself reports no error.
    for (double value : {1e39, -1e39}) {
      Json config = vad();
      config[field] = value;
      const std::string refused = std::string("error: Invalid ") + field + ": must be 0.0-1.0";
      EXPECT_EQ(call("update_vad_config", {{"config", config}}), refused);
      EXPECT_EQ(start(config), refused);
    }
  }
  EXPECT_EQ(call("get_vad_config"), stored);
  EXPECT_EQ(audio.next_open(0ms), nullptr);
  EXPECT_EQ(
      call("update_vad_config"),
      "error: invalid args `config` for command `update_vad_config`: command update_vad_config missing required key "
      "config");
  // An absent key and an explicit null give different messages, and the update takes neither. The
  // start command is more lenient: there a null means the stored settings.
  EXPECT_EQ(
      call("update_vad_config", {{"config", nullptr}}),
      "error: invalid args `config` for command `update_vad_config`: invalid type: null, expected struct VadConfig");
  // A settings object has to be complete. A missing field is an error that names it and is not
  // filled from the defaults.
  Json partial = vad();
  partial.erase("hop_size");
  EXPECT_EQ(call("start_system_audio_capture", {{"vadConfig", partial}, {"deviceId", nullptr}}),
            "error: invalid args `vadConfig` for command `start_system_audio_capture`: missing field `hop_size`");
  EXPECT_EQ(call("start_listen_capture", {{"config", {{"chunk_interval_secs", 5}}}}),
            "error: invalid args `config` for command `start_listen_capture`: missing field `chunk_duration_secs`");
  EXPECT_EQ(call("start_listen_capture", {{"deviceId", 3}}),
            "error: invalid args `deviceId` for command `start_listen_capture`: invalid type: integer `3`, expected a "
            "string");
}

TEST_F(SpeakerCommands, PoisonedLocksNameTheStep) {
  struct Case {
    const char* lock;
    const char* command;
    Json args;
    std::string answer;
  };
  // The VAD lock fails a start in two ways: with settings given the start stores them, without
  // them it reads the stored ones, and the message names the step. The flag rows likewise tell
  // setting, updating and reading apart.
  const Case cases[] = {
      {"task", "start_system_audio_capture", Json::object(), "Failed to acquire lock: " + kPoisoned},
      {"task", "start_listen_capture", Json::object(), "Failed to acquire lock: " + kPoisoned},
      {"task", "stop_system_audio_capture", Json::object(), "Failed to acquire task lock: " + kPoisoned},
      {"vad", "start_system_audio_capture", {{"vadConfig", vad()}}, "Failed to acquire VAD config lock: " + kPoisoned},
      {"vad", "start_system_audio_capture", Json::object(), "Failed to read VAD config: " + kPoisoned},
      {"vad", "update_vad_config", {{"config", vad()}}, "Failed to update VAD config: " + kPoisoned},
      {"vad", "get_vad_config", Json::object(), "Failed to get VAD config: " + kPoisoned},
      {"flag", "start_system_audio_capture", Json::object(), "Failed to set capturing state: " + kPoisoned},
      {"flag", "start_listen_capture", Json::object(), "Failed to set capturing state: " + kPoisoned},
      {"flag", "stop_system_audio_capture", Json::object(), "Failed to update capturing state: " + kPoisoned},
      {"flag", "get_capture_status", Json::object(), "Failed to get capture status: " + kPoisoned},
  };
  for (const auto& c : cases) {
    // A poisoned lock stays poisoned, so each row gets an app of its own; the one in the fixture
    // is not touched.
    test::HeadlessApp fresh;
    test::EventRecorder events(fresh.app, kAudioEvents);
    auto& s = fresh.app.state<speaker::AudioState>();
    std::string lock = c.lock;
    if (lock == "task") poison(*s.capture_task);
    if (lock == "vad") poison(*s.current_vad_config);
    if (lock == "flag") poison(*s.is_capturing);
    // No recorder is passed here, so the answer stays out of the recorded names.
    EXPECT_EQ(test::shown(test::invoke(fresh.app, c.command, c.args).get()), "error: " + c.answer) << c.command;
    // A start that opened its stream released it again, and sent nothing.
    if (auto feed = fresh.os->audio->next_open(0ms)) {
      EXPECT_TRUE(feed->closed()) << c.command;
    }
    EXPECT_EQ(events.count("capture-started") + events.count("listen-capture-started"), 0u) << c.command;
    // With the task lock poisoned the slot cannot be looked into, so this check is left to the
    // other rows: a start that failed later must not leave an entry behind.
    if (lock != "task") {
      EXPECT_FALSE(**s.capture_task->lock()) << c.command;
    }
  }
}

// ---- system-audio capture ----

TEST_F(SpeakerCommands, StartAnnouncesTheRateBeforeItAnswersAndHoldsTheSlot) {
  auto feed = started(start(vad()));
  // The page can rely on knowing the rate by the time its call returns: the event goes out first,
  // then the answer.
  EXPECT_EQ(rec.names(), (V{"capture-started", "answer:start_system_audio_capture"}));
  EXPECT_EQ(rec.payloads("capture-started"), std::vector<Json>{48000});
  EXPECT_EQ(call("get_capture_status"), "true");

  // Settings that differ from the stored ones show that a refused start does not store them
  // either; the check below still finds the defaults.
  Json other = vad([](VadConfig& c) { c.hop_size = 512; });
  EXPECT_EQ(start(other), "error: Capture already running");
  // Listen mode and system-audio capture share one slot, so each keeps the other out.
  EXPECT_EQ(listen(), "error: Capture already running");
  EXPECT_EQ(audio.next_open(50ms), nullptr);  // nothing else was opened
  EXPECT_EQ(call("get_vad_config"), vad().dump());

  rec.clear();
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
  // The stop holds back its answer for at least half a second, and the event comes before the
  // answer.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 500ms);
  EXPECT_EQ(rec.names(), (V{"capture-stopped", "answer:stop_system_audio_capture"}));
  EXPECT_TRUE(feed->wait_closed());
  EXPECT_EQ(call("get_capture_status"), "false");
  // With the slot empty the stop does the same.
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
  // The count starts at the clear above: one event from the stop that ended a capture and one from
  // the stop that found the slot empty.
  EXPECT_EQ(rec.count("capture-stopped"), 2u);
}

TEST_F(SpeakerCommands, DeviceChoiceFallsBackToTheDefaultOutput) {
  platform::AudioEndpointList out;
  out.default_id = "sink_a";
  out.entries = {platform::AudioEndpoint{"sink_a", "A"}, platform::AudioEndpoint{"sink_b", "B"}};
  audio.set_endpoints(platform::AudioDirection::render, out);
  struct Case {
    Json device;
    std::optional<std::string> opened;
  };
  // An id has to match a listed output exactly. "Default" in another case and "sink_b.monitor"
  // match nothing, and they open the default output instead of failing.
  const Case cases[] = {
      {nullptr, std::nullopt},   {"", std::nullopt},   {"default", std::nullopt},
      {"Default", std::nullopt}, {"sink_b", "sink_b"}, {"sink_b.monitor", std::nullopt},
  };
  for (const auto& c : cases) {
    auto feed = started(start(nullptr, c.device));
    EXPECT_EQ(feed->endpoint(), c.opened) << c.device.dump();
    EXPECT_EQ(call("stop_system_audio_capture"), "null");
    EXPECT_TRUE(feed->wait_closed());
  }
}

TEST_F(SpeakerCommands, RatesOutsideTheRangeAreRefusedWithTheStreamReleased) {
  // These settings are valid and differ from the defaults, so the check after the refused start
  // can tell whether they were stored.
  Json given = vad([](VadConfig& c) { c.sensitivity_rms = 0.5f; });
  audio.plan_open({std::nullopt, 192000, false});
  EXPECT_EQ(start(given), "error: Invalid sample rate: 192000. Expected 8000-96000 Hz");
  // The rate is known once the stream is open, so this refusal comes after the opening and has to
  // release it.
  EXPECT_TRUE(audio.next_open()->closed());
  EXPECT_EQ(events(), V{});
  EXPECT_EQ(call("get_capture_status"), "false");
  // Settings are checked and stored before the stream opens. A start that then fails on the rate
  // has therefore already replaced them, unlike a start whose settings are out of range.
  EXPECT_EQ(call("get_vad_config"), given.dump());
  audio.plan_open({std::nullopt, 7999, false});
  EXPECT_EQ(listen(), "error: Invalid sample rate: 7999. Expected 8000-96000 Hz");
  EXPECT_TRUE(audio.next_open()->closed());

  // Both ends of the range are accepted.
  for (std::uint32_t rate : {8000u, 96000u}) {
    audio.plan_open({std::nullopt, rate, false});
    started(start());
    // The record is not cleared between the two rates, so the newest payload is the one to look
    // at.
    EXPECT_EQ(rec.payloads("capture-started").back(), rate);
    EXPECT_EQ(call("stop_system_audio_capture"), "null");
  }
  // An endpoint that cannot be opened starts nothing: the start says why.
  rec.clear();
  // Detection and listen mode have to fail alike: the same text, the stream released, no event,
  // the slot empty and the flag down.
  for (bool detection : {true, false}) {
    audio.plan_open({std::string("Cannot reach the sound server (PulseAudio): Connection refused"), 48000, false});
    EXPECT_EQ(detection ? start() : listen(),
              "error: Cannot capture system audio: Cannot reach the sound server (PulseAudio): Connection refused");
    EXPECT_TRUE(audio.next_open()->closed());
    EXPECT_EQ(events(), V{});
    EXPECT_FALSE(**state.capture_task->lock());
    EXPECT_EQ(call("get_capture_status"), "false");
  }
}

TEST_F(SpeakerCommands, ListenSettingsOutOfRangeAreRefusedBeforeAnythingOpens) {
  struct Case {
    Json config;
    const char* fault;  // null: accepted
  };
  // An array gives the fields in order, interval first and duration second, and an object names
  // them. With both out of range the interval is reported. 2^62 seconds times the sample rate
  // would not fit in 64 bits, so the range check has to come before such sums.
  const Case cases[] = {
      {Json::array({0, 0}), "Invalid chunk_interval_secs: must be 1-3600"},
      {Json::array({0, 10}), "Invalid chunk_interval_secs: must be 1-3600"},
      {Json::array({3601, 10}), "Invalid chunk_interval_secs: must be 1-3600"},
      {Json::array({5, 0}), "Invalid chunk_duration_secs: must be 1-120"},
      {Json::array({5, 121}), "Invalid chunk_duration_secs: must be 1-120"},
      {Json::array({5, 1ull << 62}), "Invalid chunk_duration_secs: must be 1-120"},
      {{{"chunk_interval_secs", 1}, {"chunk_duration_secs", 1}}, nullptr},
      {{{"chunk_interval_secs", 3600}, {"chunk_duration_secs", 120}}, nullptr},
  };
  for (const auto& c : cases) {
    if (!c.fault) {
      started(listen(c.config));
      EXPECT_EQ(call("stop_system_audio_capture"), "null");
      continue;
    }
    EXPECT_EQ(listen(c.config), std::string("error: ") + c.fault) << c.config.dump();
    EXPECT_EQ(audio.next_open(0ms), nullptr);
    // The refused rows have to stay ahead of the accepted ones in the table: nothing clears the
    // record here, and an accepted start leaves its events in it.
    EXPECT_EQ(events(), V{});
    EXPECT_FALSE(**state.capture_task->lock());
  }
}

TEST_F(SpeakerCommands, DetectionSendsSegmentsAndTheOpenOneWhenTheStreamEnds) {
  auto feed = started(start());
  // Drops the start's own event and answer, so that the counts and the event list below begin with
  // detection.
  rec.clear();
  // The packets are whole blocks of 1024 samples: 20 quiet, 10 loud, then 45 quiet, which is
  // enough to close the segment.
  feed->packet(level(20 * 1024, 0.0f));
  feed->packet(level(10 * 1024, 0.2f));
  feed->packet(level(45 * 1024, 0.0f));
  ASSERT_TRUE(rec.wait_count("speech-detected", 1));
  // Three loud blocks open a segment but are too few to count as speech, so the quiet after them
  // leads to a discard.
  feed->packet(level(3 * 1024, 0.2f));
  feed->packet(level(45 * 1024, 0.0f));
  ASSERT_TRUE(rec.wait_count("speech-discarded", 1));
  EXPECT_EQ(events(), (V{"speech-start", "speech-detected", "speech-start", "speech-discarded"}));
  auto clip = test::read_clip(rec.payloads("speech-detected")[0].get<std::string>());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->sample_rate, 48000u);
  // Of the 20 quiet blocks before the speech 12 are kept as a lead-in, then come the 10 loud ones
  // and 7200 samples, 0.15 s, of the quiet after it: 29728 samples, not the 75 blocks that were
  // fed.
  EXPECT_EQ(clip->samples.size(), 12u * 1024 + 10 * 1024 + 7200);
  EXPECT_EQ(rec.payloads("speech-discarded")[0], "Audio too short (likely background noise)");
  // "manual-stop-continuous" means nothing to detection.
  EXPECT_EQ(call("manual_stop_continuous"), "null");
  // The device goes away with a segment open: the segment is sent as after
  // enough quiet, then the capture ends with the reason, the flag cleared.
  feed->packet(level(10 * 1024, 0.2f));
  // Waiting for the third start event makes sure that a segment is open when the device goes away;
  // otherwise there would be nothing to send at the end.
  ASSERT_TRUE(rec.wait_count("speech-start", 3));
  feed->end("The output device \"Headset\" was disconnected");
  ASSERT_TRUE(rec.wait_count("capture-stopped", 1));
  EXPECT_TRUE(feed->wait_closed());
  EXPECT_TRUE(slot_empties());
  EXPECT_EQ(events(), (V{"speech-start", "speech-detected", "speech-start", "speech-discarded",
                         "manual-stop-continuous", "speech-start", "speech-detected", "capture-stopped"}));
  // Exactly the loud blocks. The quiet that closed the discarded segment is not used again as a
  // lead-in, and the stream ended before there was quiet to add at the end.
  EXPECT_EQ(test::read_clip(rec.payloads("speech-detected")[1].get<std::string>())->samples.size(), 10u * 1024);
  EXPECT_EQ(rec.payloads("capture-stopped")[0], (Json{{"reason", "The output device \"Headset\" was disconnected"}}));
  // Here the task itself lowered the flag, with no stop command. That differs from a manual
  // recording that ends on its signal, which leaves the flag up.
  EXPECT_EQ(call("get_capture_status"), "false");
  // A segment too short to count is discarded as after quiet.
  feed = started(start());
  rec.clear();
  feed->packet(level(3 * 1024, 0.2f));
  ASSERT_TRUE(rec.wait_count("speech-start", 1));
  // Ended without a reason, the scripted feed supplies its own, which the payload below repeats.
  feed->end();
  ASSERT_TRUE(rec.wait_count("capture-stopped", 1));
  EXPECT_EQ(events(), (V{"speech-start", "speech-discarded", "capture-stopped"}));
  EXPECT_EQ(rec.payloads("capture-stopped")[0], (Json{{"reason", "The scripted output device went away"}}));
}

// ---- manual recording ----

TEST_F(SpeakerCommands, ManualRecordingSendsTheWholeRecordingOnItsStopSignal) {
  auto feed = started(start(manual()));
  // The task listens for its stop signal by the time this event arrives, so a signal sent after it
  // cannot be missed.
  ASSERT_TRUE(rec.wait_count("continuous-recording-start", 1));
  EXPECT_EQ(h.app.events().native_count("manual-stop-continuous"), 2u);  // the recorder's and the task's
  feed->packet(level(48000, 0.2f));
  feed->packet(level(48000, 0.2f));
  // The wait is needed because the stop signal does not travel with the samples and could overtake
  // the second packet.
  ASSERT_TRUE(rec.wait_count("recording-progress", 2));  // the last sample is in
  EXPECT_EQ(call("manual_stop_continuous"), "null");
  ASSERT_TRUE(rec.wait_count("continuous-recording-stopped", 1));
  EXPECT_EQ(events(), (V{"capture-started", "continuous-recording-start", "recording-progress", "recording-progress",
                         "manual-stop-continuous", "speech-detected", "continuous-recording-stopped"}));
  // The start event carries the maximum length in seconds, here the default of manual().
  EXPECT_EQ(rec.payloads("continuous-recording-start")[0], 180);
  EXPECT_EQ(rec.payloads("recording-progress")[0], 0);  // wall-clock seconds, not seconds of audio
  auto clip = test::read_clip(rec.payloads("speech-detected")[0].get<std::string>());
  ASSERT_TRUE(clip);
  // Two packets of 48000 samples, all kept: a manual recording is not cut at quiet places.
  EXPECT_EQ(clip->samples.size(), 96000u);
  // The task left the slot and removed its listener; the flag stays until a stop.
  EXPECT_TRUE(slot_empties());
  EXPECT_EQ(h.app.events().native_count("manual-stop-continuous"), 1u);
  EXPECT_TRUE(feed->wait_closed());
  EXPECT_EQ(call("get_capture_status"), "true");
  // A new start is accepted although the flag is still up, because the slot and not the flag
  // decides whether a capture is running.
  started(start(manual()));
}

TEST_F(SpeakerCommands, ManualRecordingEndings) {
  struct Case {
    const char* name;
    std::uint64_t max_secs;
    // Gets the feed and the fixture, so that a row can send samples, call commands or wait for
    // events.
    std::function<void(ScriptedAudio::Feed&, SpeakerCommands&)> act;
    // The last name in the list is also the one the loop waits for, so it has to be the final
    // event of that ending.
    V tail;  // events after "continuous-recording-start"
    std::size_t samples;
  };
  // The limit is checked after a sample is taken, so a maximum of 0 seconds still keeps 1 of the 5
  // samples. With 1 second at 48000 Hz the recording stops at 48000 samples and the 10 beyond are
  // dropped. When the stream itself ends, "capture-stopped" follows the recording's own last
  // event.
  const Case cases[] = {
      {"stopped before any sample",
       180,
       [](auto&, auto& t) { t.call("manual_stop_continuous"); },
       {"manual-stop-continuous", "audio-encoding-error", "continuous-recording-stopped"},
       0},
      {"maximum of 0 seconds",
       0,
       [](auto& f, auto&) { f.packet(level(5, 0.2f)); },
       {"speech-detected", "continuous-recording-stopped"},
       1},
      {"sample limit",
       1,
       [](auto& f, auto&) { f.packet(level(48000 + 10, 0.2f)); },
       {"recording-progress", "speech-detected", "continuous-recording-stopped"},
       48000},
      {"the stream ends",
       180,
       [](auto& f, auto& t) {
         f.packet(level(48000, 0.2f));
         ASSERT_TRUE(t.rec.wait_count("recording-progress", 1));  // every sample is in
         f.end();
       },
       {"recording-progress", "speech-detected", "continuous-recording-stopped", "capture-stopped"},
       48000},
  };
  for (const auto& c : cases) {
    auto feed = started(start(manual(c.max_secs)));
    ASSERT_TRUE(rec.wait_count("continuous-recording-start", 1)) << c.name;
    // Cleared once the recording has begun, so that what is left is exactly the tail. No event can
    // fall in between, since the task still waits for samples or a signal.
    rec.clear();
    c.act(*feed, *this);
    ASSERT_TRUE(rec.wait_count(c.tail.back(), 1)) << c.name;
    EXPECT_EQ(events(), c.tail) << c.name;
    if (c.samples == 0) {
      EXPECT_EQ(rec.payloads("audio-encoding-error")[0], "No audio recorded");
    } else {
      auto clip = test::read_clip(rec.payloads("speech-detected")[0].get<std::string>());
      ASSERT_TRUE(clip) << c.name;
      EXPECT_EQ(clip->samples.size(), c.samples) << c.name;
    }
    // The last event goes out before the task leaves the slot. Without this wait the next row's
    // start could be refused as already running.
    EXPECT_TRUE(slot_empties()) << c.name;
    rec.clear();
  }
}

TEST_F(SpeakerCommands, AStopDiscardsAManualRecordingAndItsListener) {
  // A stop command is not the stop signal: the signal sends what was recorded, the command throws
  // it away.
  auto feed = started(start(manual()));
  ASSERT_TRUE(rec.wait_count("continuous-recording-start", 1));
  feed->packet(level(48000, 0.2f));
  ASSERT_TRUE(rec.wait_count("recording-progress", 1));
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
  EXPECT_TRUE(feed->wait_closed());
  EXPECT_EQ(h.app.events().native_count("manual-stop-continuous"), 1u);  // the recorder's only
  // Sent after the task is gone, the signal reaches the recorder and nobody else, so no clip may
  // follow.
  EXPECT_EQ(call("manual_stop_continuous"), "null");
  // Something that must not happen cannot be waited for; the pause gives a late event time to show
  // up before the list is compared.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events(), (V{"capture-started", "continuous-recording-start", "recording-progress", "capture-stopped",
                         "manual-stop-continuous"}));
}

// ---- listen mode ----

TEST_F(SpeakerCommands, ListenModeSendsChunksAfterTheirProgress) {
  auto feed = started(listen());
  ASSERT_TRUE(rec.wait_count("listen-recording-start", 1));
  EXPECT_EQ(rec.payloads("listen-capture-started"), std::vector<Json>{48000});
  // The start event carries the interval in seconds, 5 by default, which is why the fifth packet
  // completes a chunk.
  EXPECT_EQ(rec.payloads("listen-recording-start"), std::vector<Json>{5});
  for (int second = 1; second <= 5; ++second) {
    feed->packet(level(48000, 0.2f));
    // Waiting after each second keeps the order fixed: the packet is used up before the next one
    // or the stop signal follows.
    ASSERT_TRUE(rec.wait_count("listen-recording-progress", second));
  }
  ASSERT_TRUE(rec.wait_count("listen-audio-chunk", 1));
  // 3 seconds more, then the stop signal: a last chunk of 3 seconds.
  for (int second = 6; second <= 8; ++second) {
    feed->packet(level(48000, 0.2f));
    ASSERT_TRUE(rec.wait_count("listen-recording-progress", second));
  }
  EXPECT_EQ(call("manual_stop_listen"), "null");
  ASSERT_TRUE(rec.wait_count("listen-capture-stopped", 1));
  EXPECT_EQ(events(), (V{"listen-capture-started", "listen-recording-start", "listen-recording-progress",
                         "listen-recording-progress", "listen-recording-progress", "listen-recording-progress",
                         "listen-recording-progress", "listen-audio-chunk", "listen-recording-progress",
                         "listen-recording-progress", "listen-recording-progress", "manual-stop-listen",
                         "listen-audio-chunk", "listen-capture-stopped"}));
  auto chunks = rec.payloads("listen-audio-chunk");
  // 5 seconds at 48000 Hz make 240000 samples. The last chunk holds the 3 seconds since then,
  // 144000 samples, and repeats nothing of the first.
  EXPECT_EQ(test::read_clip(chunks[0].get<std::string>())->samples.size(), 240000u);
  EXPECT_EQ(test::read_clip(chunks[1].get<std::string>())->samples.size(), 144000u);
  // The progress counts seconds since the start and does not begin again with a new chunk.
  EXPECT_EQ(rec.payloads("listen-recording-progress").back(), 8);
  EXPECT_TRUE(slot_empties());
  EXPECT_EQ(h.app.events().native_count("manual-stop-listen"), 1u);
  // Ending on the signal empties the slot but leaves the flag up, as with a manual recording.
  EXPECT_EQ(call("get_capture_status"), "true");
}

TEST_F(SpeakerCommands, ListenModeCutsAtAPauseNearTheIntervalsEndAndLosesNothing) {
  auto feed = started(listen(Json::array({5, 10})));
  ASSERT_TRUE(rec.wait_count("listen-recording-start", 1));
  // Sound, a pause of 0.1 s that ends 0.4 s before the interval, more sound.
  std::vector<float> sound = level(216000, 0.2f);
  sound.resize(220800, 0.0f);
  sound.resize(336000, 0.2f);
  for (std::size_t second = 1; second <= 7; ++second) {
    // Cuts the sound into one-second packets: for second 5 the samples 192000 to 239999, which
    // contain the whole pause.
    feed->packet(std::vector<float>(sound.begin() + static_cast<std::ptrdiff_t>((second - 1) * 48000),
                                    sound.begin() + static_cast<std::ptrdiff_t>(second * 48000)));
    ASSERT_TRUE(rec.wait_count("listen-recording-progress", second));
  }
  EXPECT_EQ(call("manual_stop_listen"), "null");
  ASSERT_TRUE(rec.wait_count("listen-capture-stopped", 1));
  auto chunks = rec.payloads("listen-audio-chunk");
  ASSERT_EQ(chunks.size(), 2u);
  // The cut lies in the pause, 10 ms before its end (the latest point whose
  // 20 ms around are silent); the rest came as the last chunk.
  EXPECT_EQ(test::read_clip(chunks[0].get<std::string>())->samples.size(), 220800u - 480);
  EXPECT_EQ(test::read_clip(chunks[1].get<std::string>())->samples.size(), 336000u - (220800 - 480));
}

TEST_F(SpeakerCommands, ListenModeEndings) {
  // The stop signal with nothing held: no last chunk.
  auto feed = started(listen(Json::array({1, 10})));
  ASSERT_TRUE(rec.wait_count("listen-recording-start", 1));
  feed->packet(level(48000, 0.2f));
  ASSERT_TRUE(rec.wait_count("listen-audio-chunk", 1));
  EXPECT_TRUE(feed->wait_idle());
  rec.clear();
  EXPECT_EQ(call("manual_stop_listen"), "null");
  ASSERT_TRUE(rec.wait_count("listen-capture-stopped", 1));
  EXPECT_EQ(events(), (V{"manual-stop-listen", "listen-capture-stopped"}));
  // The task leaves the slot after its last event: the next start waits for that.
  ASSERT_TRUE(slot_empties());

  // The end of the stream sends what is held (the newest window at most).
  feed = started(listen(Json::array({25, 1})));
  ASSERT_TRUE(rec.wait_count("listen-recording-start", 1));
  rec.clear();
  feed->packet(level(48000, 0.2f));
  feed->packet(level(48000, 0.2f));
  ASSERT_TRUE(rec.wait_count("listen-recording-progress", 2));  // every sample is in
  feed->end();
  ASSERT_TRUE(rec.wait_count("capture-stopped", 1));
  // The end of the stream gives two closing events, first the one of listen mode and then the
  // general one. A stop signal gives the first alone.
  EXPECT_EQ(events(), (V{"listen-recording-progress", "listen-recording-progress", "listen-audio-chunk",
                         "listen-capture-stopped", "capture-stopped"}));
  EXPECT_EQ(call("get_capture_status"), "false");
  EXPECT_EQ(test::read_clip(rec.payloads("listen-audio-chunk")[0].get<std::string>())->samples.size(), 48000u);
  EXPECT_TRUE(slot_empties());

  // A stop aborts: nothing more, not even the held samples.
  feed = started(listen());
  ASSERT_TRUE(rec.wait_count("listen-recording-start", 1));
  feed->packet(level(1000, 0.2f));
  // 1000 samples are far too few for a progress event, so waiting for the feed to run idle is the
  // way to know that they were taken.
  EXPECT_TRUE(feed->wait_idle());
  rec.clear();
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
  EXPECT_EQ(call("manual_stop_listen"), "null");
  std::this_thread::sleep_for(100ms);
  // Neither "listen-audio-chunk" nor "listen-capture-stopped" is sent: an aborted task does not
  // get to its own ending.
  EXPECT_EQ(events(), (V{"capture-stopped", "manual-stop-listen"}));
  EXPECT_EQ(h.app.events().native_count("manual-stop-listen"), 1u);
}

// ---- races on the slot ----

TEST_F(SpeakerCommands, OverlappingStartsCannotBothRun) {
  // The third field holds the opening back until release_open(), which keeps the first start
  // halfway while the others are tried.
  audio.plan_open({std::nullopt, 48000, true});
  auto first = call_async("start_system_audio_capture", {{"vadConfig", nullptr}});
  auto feed = audio.next_open();
  ASSERT_TRUE(feed);
  // Refused while the first stream is still opening, so the slot is taken before the opening and
  // not after it. Otherwise both starts would find it empty.
  EXPECT_EQ(start(), "error: Capture already running");
  EXPECT_EQ(listen(), "error: Capture already running");
  feed->release_open();
  EXPECT_EQ(test::shown(first.get()), "null");
  // The refused starts opened nothing, not even for a moment: the first feed is the one opening of
  // this test.
  EXPECT_EQ(audio.next_open(50ms), nullptr);
  EXPECT_EQ(call("stop_system_audio_capture"), "null");
  EXPECT_TRUE(feed->wait_closed());
}

TEST_F(SpeakerCommands, AStopDuringAStartLeavesNothingRunning) {
  audio.plan_open({std::nullopt, 48000, true});
  auto starting = call_async("start_listen_capture");
  auto feed = audio.next_open();
  ASSERT_TRUE(feed);
  auto stopping = call_async("stop_system_audio_capture");
  // The opening must not be released too soon, or the start could finish first and the test would
  // show an ordinary stop.
  std::this_thread::sleep_for(50ms);  // the stop has taken the slot by now
  feed->release_open();
  EXPECT_EQ(test::shown(starting.get()), "error: Capture stopped while starting");
  EXPECT_EQ(test::shown(stopping.get()), "null");
  EXPECT_TRUE(feed->wait_closed());
  // The start did not announce itself before it noticed the stop, so "listen-capture-started" is
  // absent.
  EXPECT_EQ(events(), V{"capture-stopped"});
  EXPECT_EQ(call("get_capture_status"), "false");
  // The slot is usable again after the broken start; a leftover entry would refuse this one.
  started(start());
}

TEST_F(SpeakerCommands, TasksThatEndAtOnceNeverStayInTheSlot) {
  for (int i = 0; i < 20; ++i) {
    // The device goes away as soon as it opened.
    auto starting =
        i % 2 ? call_async("start_system_audio_capture", {{"vadConfig", nullptr}}) : call_async("start_listen_capture");
    auto feed = audio.next_open();
    ASSERT_TRUE(feed);
    // The end is sent without waiting for the answer, so the task may be over while its start is
    // still at work. An entry put into the slot after that would have nobody to remove it and
    // would block later starts.
    feed->end();
    EXPECT_EQ(test::shown(starting.get()), "null");
    EXPECT_TRUE(slot_empties()) << i;
    // The record is not cleared between rounds, so round i waits for i + 1 events in total.
    EXPECT_TRUE(rec.wait_count("capture-stopped", static_cast<std::size_t>(i) + 1)) << i;
  }
}

TEST_F(SpeakerCommands, AnAbortedTaskSendsNothingMore) {
  for (int round = 0; round < 5; ++round) {
    auto feed = started(start(manual()));
    std::atomic<bool> feeding{true};
    // Feeds 0.1 s of sound about once a millisecond, so the task is busy when the stop arrives. Up
    // to the join the test uses EXPECT alone: an early return would destroy a running thread,
    // which ends the program.
    std::thread feeder([&] {
      while (feeding) {
        feed->packet(level(4800, 0.2f));
        std::this_thread::sleep_for(1ms);
      }
    });
    std::this_thread::sleep_for(20ms);
    auto stopping = call_async("stop_system_audio_capture");
    EXPECT_EQ(test::shown(stopping.get()), "null");
    // Counted once the stop has answered, while the feeder still sends. The count includes the
    // answer itself, so one more event during the next 50 ms would show as a difference.
    auto after_stop = rec.all().size();
    std::this_thread::sleep_for(50ms);
    feeding = false;
    feeder.join();
    EXPECT_EQ(rec.all().size(), after_stop);
    // Also over the rounds together, no stop may let a recording finish and send its clip.
    EXPECT_EQ(rec.count("speech-detected") + rec.count("continuous-recording-stopped"), 0u);
    EXPECT_TRUE(feed->wait_closed());
  }
}

TEST_F(SpeakerCommands, AnOpeningPastTheLimitFailsTheStart) {
  // The opening hangs and is not released before the start has answered, so the time limit alone
  // can end the wait.
  audio.plan_open({std::nullopt, 48000, true});
  auto starting = call_async("start_listen_capture");
  auto feed = audio.next_open();
  // After the 5-second limit.
  EXPECT_EQ(test::shown(starting.get()),
            "error: Cannot capture system audio: The output device did not open within 5 seconds");
  EXPECT_EQ(events(), V{});
  // The opening was given up and nothing stays open.
  feed->release_open();
  EXPECT_EQ(audio.live_captures(), 0);
  EXPECT_TRUE(slot_empties());
  EXPECT_EQ(call("get_capture_status"), "false");
  // Checked a second time because the late opening could have announced itself after the first
  // look.
  EXPECT_EQ(events(), V{});
}
