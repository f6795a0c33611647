// Loading, unloading, reporting and deleting speech models, and transcribing
// with them, through the commands as the page calls them; the model is the
// synthetic one of the tests, so whisper.cpp really runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>

#include "base/result.hpp"
#include "framework/app_dirs.hpp"
#include "support/headless_app.hpp"
#include "support/scratch_dir.hpp"
#include "support/synthetic_whisper.hpp"
#include "support/wav_builder.hpp"
#include "whisper/whisper_state.hpp"

namespace {

using namespace ombrix;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The one answer expected for each kind of unusable file; the reason for the refusal is not part
// of it.
const std::string kNoContext = "error: Failed to load model: Failed to create a new whisper context.";

// Tests drive the application through its commands and compare the text of the outcome. A
// successful answer appears as JSON, so strings keep their quotes and no value is null, while a
// failure starts with "error: ". The two loading events are collected on the side, under the
// mutex.
class WhisperModels : public ::testing::Test {
 protected:
  // Subscribes in the constructor body, when the app, the mutex and the list are all constructed,
  // and before a test can issue a command.
  WhisperModels() {
    for (const char* name : {"whisper-loading", "whisper-loaded"})
      h.app.events().listen(name, [this, name](const Json& payload) {
        std::lock_guard lock(m);
        events.push_back(std::string(name) + " " + payload.dump());
      });
  }

  fs::path models() const { return data.path() / "models"; }

  void install(const std::string& filename, const fs::path& from) {
    fs::create_directories(models());
    // Overwrites, so a test can swap the file behind a catalogue id without deleting it first.
    fs::copy_file(from, models() / filename, fs::copy_options::overwrite_existing);
  }
  void install(const std::string& filename) { install(filename, test::synthetic_whisper_model()); }
  void write_file(const std::string& filename, const std::string& bytes) {
    fs::create_directories(models());
    std::ofstream(models() / filename, std::ios::binary) << bytes;
  }

  // Recognition runs whisper.cpp for real, on a machine that may be busy with
  // other tests: answers get a generous wait.
  std::string call(const std::string& name, Json args = Json::object()) {
    return test::shown(test::call_and_wait(*h.host, name, std::move(args), "main", std::chrono::minutes(3)));
  }
  std::string load(const std::string& id) { return call("whisper_load_model", {{"modelId", id}}); }
  std::string active() { return call("whisper_get_active_model"); }
  std::string transcribe(const std::string& wav) {
    return call("whisper_transcribe", {{"audioBase64", test::base64(wav)}, {"sampleRate", 16000}});
  }
  std::string speech() { return transcribe(test::wav_file({}, test::tone16(16000, 16000))); }

  std::vector<std::string> taken_events() {
    std::lock_guard lock(m);
    // Leaves an empty list behind, so a later check sees only what was sent since.
    return std::exchange(events, {});
  }

  // Must stay above the app: members are initialised in the order of declaration, and the app's
  // directories are built from this path. In the reverse order of destruction the app goes before
  // its directory.
  test::ScratchDir data;
  test::HeadlessApp h{{.dirs = fw::AppDirs{data.path() / "config", data.path()}}};
  std::mutex m;
  std::vector<std::string> events;
};

TEST_F(WhisperModels, LoadsTranscribesUnloadsAndDeletes) {
  install("ggml-base.en.bin");
  EXPECT_EQ(active(), "null");

  EXPECT_EQ(load("base.en"), "\"Model 'base.en' loaded successfully\"");
  EXPECT_THAT(taken_events(), ElementsAre("whisper-loading \"base.en\"", "whisper-loaded \"base.en\""));
  EXPECT_EQ(active(), "\"base.en\"");
  // The words come from the synthetic model itself, so they show which model ran and not what the
  // tone sounds like.
  EXPECT_EQ(speech(), "\"hello world\"");

  // The loaded model's file is kept while it is in use.
  EXPECT_EQ(call("whisper_delete_model", {{"modelId", "base.en"}}),
            "error: Cannot delete model 'base.en' while it is loaded. Unload it first.");
  EXPECT_TRUE(fs::exists(models() / "ggml-base.en.bin"));

  EXPECT_EQ(call("whisper_unload_model"), "\"Model unloaded\"");
  EXPECT_EQ(active(), "null");
  EXPECT_EQ(speech(), "error: Whisper state not initialized");
  // Unloading with nothing loaded gives the same answer, so a caller need not ask for the active
  // model first.
  EXPECT_EQ(call("whisper_unload_model"), "\"Model unloaded\"");

  EXPECT_EQ(call("whisper_delete_model", {{"modelId", "base.en"}}), "\"Model 'base.en' deleted successfully\"");
  EXPECT_FALSE(fs::exists(models() / "ggml-base.en.bin"));
  // Deleting a file that is already gone is a success with its own wording, not an error.
  EXPECT_EQ(call("whisper_delete_model", {{"modelId", "base.en"}}), "\"Model 'base.en' was not downloaded\"");
  // The load's two events were taken above, so this covers everything since: transcribing,
  // unloading and deleting send neither of them.
  EXPECT_THAT(taken_events(), ElementsAre());
}

TEST_F(WhisperModels, RefusesIdsOutsideTheCatalogueAndMissingFiles) {
  // The comparison is exact: an empty id, another case, a trailing space and a bare size name are
  // all refused.
  for (const char* id : {"", "BASE.EN", "base.en ", "tiny"}) {
    EXPECT_EQ(load(id), std::string("error: Model '") + id + "' not found");
    EXPECT_EQ(call("whisper_delete_model", {{"modelId", id}}), std::string("error: Model '") + id + "' not found");
  }
  // Characters that would cut the text short or hide in it are shown escaped.
  const struct {
    // The strings with a NUL are built with an explicit length, 4 + 1 + 3 = 8 for the first,
    // because a plain literal would end at the NUL. A typed backslash is doubled in the answer, so
    // the text \x00 cannot be mistaken for an escaped NUL. The accented letter passes unchanged.
    std::string id, shown;
  } hidden[] = {
      {std::string("base\0.en", 8), R"(base\x00.en)"},
      {std::string("\0", 1), R"(\x00)"},
      {"a\nb\x7f\x1b[31m", R"(a\x0ab\x7f\x1b[31m)"},
      {"back\\x00slash", R"(back\\x00slash)"},
      {"caf\u00e9", "caf\u00e9"},
  };
  for (const auto& c : hidden) {
    for (const char* command : {"whisper_load_model", "whisper_delete_model", "whisper_download_model"})
      EXPECT_EQ(call(command, {{"modelId", c.id}}), "error: Model '" + c.shown + "' not found") << command;
  }
  // This id is in the catalogue but has no file, which gives a different error from an unknown id
  // and still sends no loading event.
  EXPECT_EQ(load("small"), "error: Model 'small' not downloaded. Please download it first.");
  EXPECT_THAT(taken_events(), ElementsAre());
  EXPECT_EQ(active(), "null");
  EXPECT_TRUE(fs::is_directory(models()));
}

TEST_F(WhisperModels, ASecondLoadReplacesTheFirstModel) {
  install("ggml-base.en.bin");
  const auto other = data.path() / "other.bin";
  // Different words in the second model let the transcript prove that recognition itself has
  // switched, beyond what the active id says.
  test::write_synthetic_whisper_model(other, {"--words", "other words"});
  install("ggml-small.en.bin", other);

  ASSERT_EQ(load("base.en"), "\"Model 'base.en' loaded successfully\"");
  ASSERT_EQ(load("small.en"), "\"Model 'small.en' loaded successfully\"");
  EXPECT_EQ(active(), "\"small.en\"");
  EXPECT_EQ(speech(), "\"other words\"");
  // Loading the active model again reads its file again.
  taken_events();
  EXPECT_EQ(load("small.en"), "\"Model 'small.en' loaded successfully\"");
  EXPECT_THAT(taken_events(), ElementsAre("whisper-loading \"small.en\"", "whisper-loaded \"small.en\""));
  // Allowed without an unload, because loading small.en has already released base.en.
  EXPECT_EQ(call("whisper_delete_model", {{"modelId", "base.en"}}), "\"Model 'base.en' deleted successfully\"");
}

// Files that are not whisper models never reach whisper.cpp (which would
// take a cut-off header for an empty model, or end the process on bad
// values); the model loaded before stays loaded.
TEST_F(WhisperModels, RefusesFilesThatAreNotWhisperModels) {
  install("ggml-base.en.bin");
  ASSERT_EQ(load("base.en"), "\"Model 'base.en' loaded successfully\"");

  std::ifstream in(test::synthetic_whisper_model(), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Overwrites one 32-bit header field in a copy of the good model. The header is a 4-byte magic
  // followed by such fields: the vocabulary size is at offset 4, the text state at 28 and the
  // weight type at 44.
  auto patched = [&](std::size_t offset, std::int32_t value) {
    std::string s = good;
    std::memcpy(s.data() + offset, &value, sizeof value);
    return s;
  };
  // The header takes 48 bytes, so a cut at 30 falls inside it and one at 100 behind it. The
  // patched files keep their full length and can be refused only for the changed value.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut inside the header", good.substr(0, 30)},
      {"cut inside the vocabulary", good.substr(0, 100)},
      {"cut inside the tensors", good.substr(0, good.size() / 2)},
      {"one byte too many", good + "x"},
      {"not a model", std::string(1000, '\x5a')},
      {"vocabulary too small", patched(4, 1000)},
      {"unknown weight type", patched(44, 4)},
      {"text state differs", patched(28, 64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("ggml-medium.bin", c.bytes);
    taken_events();
    EXPECT_EQ(load("medium"), kNoContext);
    // The loading event goes out before the file is judged, so a refused file leaves it without a
    // matching loaded event.
    EXPECT_THAT(taken_events(), ElementsAre("whisper-loading \"medium\""));
    EXPECT_EQ(active(), "\"base.en\"");
  }
  // Goes beyond the active id: the earlier model's decoding state must still work after all the
  // refusals.
  EXPECT_EQ(speech(), "\"hello world\"");
}

// Sample values whisper.cpp cannot compute with are refused before it sees
// them (a NaN used to end the process inside ggml); huge finite ones are
// taken as full scale.
TEST_F(WhisperModels, NonFiniteSamplesNeverReachTheRecogniser) {
  install("ggml-base.en.bin");
  ASSERT_EQ(load("base.en"), "\"Model 'base.en' loaded successfully\"");
  auto one_in_speech = [](float v) {
    std::string samples = test::float32(16000, 0.3f);
    const std::string bad = test::float32(1, v);
    // Samples are 4 bytes each, so sample 8000 starts at byte 32000. Replacing exactly 4 bytes
    // keeps the clip's length, and the index reappears in the expected error.
    samples.replace(4 * 8000, 4, bad);
    // Format 3 is IEEE float in a WAV header; 16-bit integer samples could not hold a NaN or an
    // infinity.
    return test::wav_file({.format = 3, .bits = 32}, samples);
  };
  const struct {
    const char* what;
    std::string wav;
    std::string answer;
  } cases[] = {
      {"NaN", one_in_speech(std::numeric_limits<float>::quiet_NaN()),
       "error: Failed to read WAV: sample 8000 is not a finite number"},
      {"+Inf", one_in_speech(std::numeric_limits<float>::infinity()),
       "error: Failed to read WAV: sample 8000 is not a finite number"},
      {"-Inf", one_in_speech(-std::numeric_limits<float>::infinity()),
       "error: Failed to read WAV: sample 8000 is not a finite number"},
      {"1e30", one_in_speech(1e30f), "\"hello world\""},
      {"all -1e30", test::wav_file({.format = 3, .bits = 32}, test::float32(16000, -1e30f)), "\"hello world\""},
  };
  for (const auto& c : cases) EXPECT_EQ(transcribe(c.wav), c.answer) << c.what;
}

TEST_F(WhisperModels, QuietShortAndFaultyClipsNeedNoModel) {
  EXPECT_EQ(transcribe(test::wav_file({}, test::tone16(1599, 16000))), "\"\"");
  // As many samples as speech() uses but with a level of 100, so it is the quietness and not the
  // length that gives the empty text.
  EXPECT_EQ(transcribe(test::wav_file({}, test::pcm16(16000, 100))), "\"\"");
  // One more than the 1599 above is enough to pass the length check, and the missing model then
  // becomes the error.
  EXPECT_EQ(transcribe(test::wav_file({}, test::tone16(1600, 16000))), "error: Whisper state not initialized");
  // A data URL prefix is not stripped. The letters of "data" are valid base64, so decoding stops
  // at the colon, character 58 at offset 4.
  EXPECT_THAT(call("whisper_transcribe", {{"audioBase64", "data:audio/wav;base64,UklGRg=="}, {"sampleRate", 16000}}),
              "error: Failed to decode audio: Invalid symbol 58, offset 4.");
  EXPECT_THAT(call("whisper_transcribe", {{"audioBase64", test::base64("RIFX....WAVE")}, {"sampleRate", 16000}}),
              "error: Failed to read WAV: no RIFF tag found");
  EXPECT_THAT(call("whisper_transcribe", {{"audioBase64", test::base64(test::wav_file({}, ""))}}),
              StartsWith("error: invalid args `sampleRate` for command `whisper_transcribe`"));
  // A negative rate is refused with the arguments, like a missing one, before the audio is looked
  // at.
  EXPECT_THAT(call("whisper_transcribe", {{"audioBase64", test::base64(test::wav_file({}, ""))}, {"sampleRate", -1}}),
              StartsWith("error: invalid args `sampleRate` for command `whisper_transcribe`"));
}

// A transcription holds the decoding state for its whole run: a load that
// reaches the point of replacing it waits until the state is free again.
TEST_F(WhisperModels, ALoadWaitsForTheDecodingStateToBeFree) {
  install("ggml-base.en.bin");
  ASSERT_EQ(load("base.en"), "\"Model 'base.en' loaded successfully\"");
  auto& state = h.app.state<whisper::WhisperState>();

  // Kept behind a pointer so that reset() can release the lock in the middle of the test instead
  // of at the end of the scope.
  auto held = std::make_unique<Result<Guarded<std::optional<std::shared_ptr<whisper::DecoderState>>>::Lock>>(
      state.decoder_state->lock());
  ASSERT_TRUE(held->has_value());
  // The number of answers so far is also the index of the next one, which is how the load's answer
  // is found below.
  auto before = h.host->answers().size();
  // Returns without waiting for the answer; the fixture's call() would block here while this
  // thread holds the lock the load needs.
  h.host->call_from("main", "whisper_load_model", {{"modelId", "base.en"}});
  // The load reads the file and then stops at the decoding state.
  EXPECT_FALSE(h.host->wait_answers(before + 1, std::chrono::milliseconds(300)));
  held.reset();
  ASSERT_TRUE(h.host->wait_answers(before + 1, std::chrono::minutes(3)));
  EXPECT_EQ(test::shown(h.host->answers().at(before).outcome), "\"Model 'base.en' loaded successfully\"");
}

TEST_F(WhisperModels, PoisonedLocksAnswerTheLockError) {
  auto& state = h.app.state<whisper::WhisperState>();
  try {
    // Held while the exception leaves, which poisons the state.
    auto lock = state.active_model_id.lock();  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // The lock is destroyed while the exception unwinds the block, and that marks the slot as
    // poisoned for later holders.
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {}
  const std::string lock_error = "error: Lock error: poisoned lock: another task failed inside";
  EXPECT_EQ(active(), lock_error);
  EXPECT_EQ(call("whisper_unload_model"), lock_error);  // the first two slots are emptied first
  // A catalogue id with no file here: the lock error comes instead of "was not downloaded", so the
  // active model is consulted before the file.
  EXPECT_EQ(call("whisper_delete_model", {{"modelId", "base"}}), lock_error);
  // Without the poisoning this would answer that the state is not initialized, as no model was
  // loaded.
  EXPECT_EQ(speech(), lock_error);
}

}  // namespace
