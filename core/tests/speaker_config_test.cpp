// The capture settings: reading VadConfig / ListenModeConfig from the page's
// JSON and writing VadConfig back.
#include <gtest/gtest.h>

#include <limits>

#include "speaker/audio_config.hpp"

using namespace ombrix;
using namespace ombrix::speaker;

namespace {

// Kept as text, since the tests compare it byte for byte with compact dump() output: key order,
// spacing and number forms all count.
const char* kDefaults =
    R"({"enabled":true,"hop_size":1024,"sensitivity_rms":0.012,"peak_threshold":0.035,"silence_chunks":45,)"
    R"("min_speech_chunks":7,"pre_speech_chunks":12,"noise_gate_threshold":0.003,"max_recording_duration_secs":180})";

// Starts from the full defaults, so the changed field alone can decide the outcome of a case.
Json with(std::string_view key, Json value) {
  Json j = Json::parse(kDefaults);
  j[std::string(key)] = std::move(value);
  return j;
}

Json without(std::initializer_list<const char*> keys) {
  Json j = Json::parse(kDefaults);
  for (auto k : keys) j.erase(k);
  return j;
}

// Folds success and failure into one string, so a table row can hold either. An accepted input is
// written out again, so its row checks the writer along with the reader.
std::string outcome(const Json& v) {
  auto r = read_vad_config(v);
  return r ? write_vad_config(*r).dump() : r.error();
}

}  // namespace

TEST(VadConfigJson, StartValueIsWrittenInDeclarationOrderWithShortFloats) {
  EXPECT_EQ(write_vad_config(VadConfig{}).dump(), kDefaults);
}

TEST(VadConfigJson, ReadingFollowsTheRecordRules) {
  struct Case {
    Json in;
    std::string expected;  // the written form, or the reader's message
  };
  const std::string defaults = kDefaults;
  // The array form has no keys: values are matched by position, in the order the fields are
  // written.
  Json nine = Json::array({true, 1024, 0.012, 0.035, 45, 7, 12, 0.003, 180});
  Json eight = nine;
  eight.erase(eight.end() - 1);
  Json ten = nine;
  ten.push_back(1);
  Json extra = Json::parse(kDefaults);
  // Unknown keys must be skipped whatever their value's type, and "Enabled" must not match
  // "enabled": a string read there would be refused as no boolean.
  extra["unknown"] = Json::array({"anything", nullptr});
  extra["Enabled"] = "ignored";
  // With several fields missing, the message names the first in declaration order. Whole numbers
  // are accepted for float fields (1 comes back as 1.0), but 1024.0 is refused for an integer
  // field. 1e39 is above the largest 32-bit float, about 3.4e38, so it becomes infinity, which
  // JSON output shows as null.
  const Case cases[] = {
      {Json::parse(kDefaults), defaults},
      {nine, defaults},
      {extra, defaults},
      {without({"hop_size"}), "missing field `hop_size`"},
      {without({"enabled", "hop_size"}), "missing field `enabled`"},
      {with("hop_size", 1024.0), "invalid type: floating point `1024.0`, expected u64"},
      {with("hop_size", Json::parse("1e3")), "invalid type: floating point `1000.0`, expected u64"},
      {with("hop_size", -1), "invalid value: integer `-1`, expected u64"},
      {with("hop_size", 0), std::string(kDefaults).replace(defaults.find("1024"), 4, "0")},
      {with("enabled", 1), "invalid type: integer `1`, expected a boolean"},
      {with("sensitivity_rms", 1), std::string(kDefaults).replace(defaults.find("0.012"), 5, "1.0")},
      {with("peak_threshold", Json::parse("1e39")), std::string(kDefaults).replace(defaults.find("0.035"), 5, "null")},
      {with("silence_chunks", std::numeric_limits<std::uint64_t>::max()),
       std::string(kDefaults).replace(defaults.find("45"), 2, "18446744073709551615")},
      {eight, "invalid length 8, expected struct VadConfig with 9 elements"},
      {ten, "invalid length 10, expected fewer elements in array"},
      {Json("config"), "invalid type: string \"config\", expected struct VadConfig"},
      {Json(nullptr), "invalid type: null, expected struct VadConfig"},
      {Json::array({1, 1024, 0.012, 0.035, 45, 7, 12, 0.003, 180}), "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.in), c.expected) << c.in.dump();
}

TEST(VadConfigJson, FloatsAreReadAsTheNearest32BitValue) {
  auto r = read_vad_config(with("sensitivity_rms", 0.1));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sensitivity_rms, 0.1f);
  // Widened to double, 0.1f is about 0.10000000149; the writer must give the shortest text that
  // still reads back as the same float.
  EXPECT_EQ(write_vad_config(*r)["sensitivity_rms"].dump(), "0.1");
  auto tiny = read_vad_config(with("noise_gate_threshold", 1e-7));
  ASSERT_TRUE(tiny);
  // Compared with the first value read, not with 1e-7, as the double and its nearest float differ.
  EXPECT_EQ(read_vad_config(write_vad_config(*tiny))->noise_gate_threshold, tiny->noise_gate_threshold);
}

TEST(ListenModeConfigJson, ReadsObjectsAndArrays) {
  struct Case {
    Json in;
    std::string expected;
  };
  // The two numbers differ, so swapped fields would show as 10/5.
  const Case cases[] = {
      {Json::parse(R"({"chunk_interval_secs":5,"chunk_duration_secs":10})"), "5/10"},
      {Json::array({5, 10}), "5/10"},
      {Json::parse(R"({"chunk_interval_secs":5})"), "missing field `chunk_duration_secs`"},
      {Json::array({5}), "invalid length 1, expected struct ListenModeConfig with 2 elements"},
      {Json(7), "invalid type: integer `7`, expected struct ListenModeConfig"},
  };
  for (const auto& c : cases) {
    auto r = read_listen_mode_config(c.in);
    EXPECT_EQ(r ? std::to_string(r->chunk_interval_secs) + "/" + std::to_string(r->chunk_duration_secs) : r.error(),
              c.expected)
        << c.in.dump();
  }
}
