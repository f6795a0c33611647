// A page call as the core reads it: the message text, then the arguments
// through the value and record readers the commands use.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/args.hpp"
#include "framework/call_message.hpp"
#include "speaker/audio_config.hpp"

using namespace ombrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = fw::read_call_message(text);
  if (!call || !call->args.is_object()) return 0;
  for (const auto& [key, value] : call->args.items()) {
    (void)args::describe(value);
    (void)args::as_string(value);
    (void)args::as_bool(value);
    (void)args::as_i32(value);
    (void)args::as_u32(value);
    (void)args::as_u64(value);
    (void)args::as_usize(value);
    (void)args::as_f32(value);
    (void)speaker::read_vad_config(value);
    (void)speaker::read_listen_mode_config(value);
  }
  return 0;
}
