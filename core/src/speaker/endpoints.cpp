/*
 * Lists the audio endpoints of one direction with an id and a name for each, and writes an
 * endpoint as JSON for the page.
 */
#include "speaker/endpoints.hpp"

#include "base/result.hpp"

namespace ombrix::speaker {

Json device_json(const AudioDevice& d) {
  Json out = Json::object();
  out["id"] = d.id;
  out["name"] = d.name;
  out["is_default"] = d.is_default;
  return out;
}

Result<std::vector<AudioDevice>> list_devices(platform::AudioSystem& audio, platform::AudioDirection direction) {
  auto list = audio.list_endpoints(direction);
  if (!list) return std::unexpected(list.error());
  const bool input = direction == platform::AudioDirection::capture;
  std::vector<AudioDevice> out;
  // The index counts skipped entries too: if capture entry 0 is missing and entry 1 has no name,
  // the latter becomes "Microphone 1".
  for (std::size_t i = 0; i < list->entries.size(); ++i) {
    const auto& entry = list->entries[i];
    if (!entry) continue;
    AudioDevice d;
    d.name = entry->name ? *entry->name : (input ? "Microphone " : "Speaker ") + std::to_string(i);
    d.id = entry->id ? *entry->id : (input ? "windows_input_" : "windows_output_") + std::to_string(i);
    // False when either id is unknown, so a list may have no default at all.
    d.is_default = entry->id && list->default_id && *entry->id == *list->default_id;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace ombrix::speaker
