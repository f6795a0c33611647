/*
 * Converts the capture settings between JSON and their structs. Reading goes through one field
 * table per struct, handed to args::read_record; writing builds the object key by key, with floats
 * passing through float_json. A field added to VadConfig therefore needs an entry both in its
 * table and in write_vad_config.
 */
#include "speaker/audio_config.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "base/result.hpp"
#include "framework/args.hpp"

namespace ombrix::speaker {
namespace {

// The entries follow the declaration order of VadConfig, because the array form of the record is
// matched by position. The table is built on the first call and shared by later ones.
const std::vector<args::Field<VadConfig>>& vad_fields() {
  static const std::vector<args::Field<VadConfig>> fields = {
      args::field("enabled", &VadConfig::enabled, args::as_bool),
      args::field("hop_size", &VadConfig::hop_size, args::as_u64),
      args::field("sensitivity_rms", &VadConfig::sensitivity_rms, args::as_f32),
      args::field("peak_threshold", &VadConfig::peak_threshold, args::as_f32),
      args::field("silence_chunks", &VadConfig::silence_chunks, args::as_u64),
      args::field("min_speech_chunks", &VadConfig::min_speech_chunks, args::as_u64),
      args::field("pre_speech_chunks", &VadConfig::pre_speech_chunks, args::as_u64),
      args::field("noise_gate_threshold", &VadConfig::noise_gate_threshold, args::as_f32),
      args::field("max_recording_duration_secs", &VadConfig::max_recording_duration_secs, args::as_u64),
  };
  return fields;
}

const std::vector<args::Field<ListenModeConfig>>& listen_fields() {
  static const std::vector<args::Field<ListenModeConfig>> fields = {
      args::field("chunk_interval_secs", &ListenModeConfig::chunk_interval_secs, args::as_u64),
      args::field("chunk_duration_secs", &ListenModeConfig::chunk_duration_secs, args::as_u64),
  };
  return fields;
}

// The shortest decimal text of the 32-bit value, read as the double the page
// will see: the writer then prints that same short text.
Json float_json(float f) {
  // JSON cannot express infinity or not-a-number, hence null. For 0.012f a plain widening would
  // give about 0.0120000001, while going through the text "0.012" gives the double that prints as
  // 0.012.
  if (!std::isfinite(f)) return nullptr;
  return std::strtod(fmt::format("{}", f).c_str(), nullptr);
}

}  // namespace

Result<VadConfig> read_vad_config(const Json& v) { return args::read_record(v, "VadConfig", vad_fields()); }

Result<ListenModeConfig> read_listen_mode_config(const Json& v) {
  return args::read_record(v, "ListenModeConfig", listen_fields());
}

Json write_vad_config(const VadConfig& c) {
  Json out = Json::object();
  out["enabled"] = c.enabled;
  out["hop_size"] = c.hop_size;
  out["sensitivity_rms"] = float_json(c.sensitivity_rms);
  out["peak_threshold"] = float_json(c.peak_threshold);
  out["silence_chunks"] = c.silence_chunks;
  out["min_speech_chunks"] = c.min_speech_chunks;
  out["pre_speech_chunks"] = c.pre_speech_chunks;
  out["noise_gate_threshold"] = float_json(c.noise_gate_threshold);
  out["max_recording_duration_secs"] = c.max_recording_duration_secs;
  return out;
}

}  // namespace ombrix::speaker
