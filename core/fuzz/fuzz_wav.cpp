// A clip as the transcription command reads it: the RIFF/WAVE header, the
// samples of its format, the mix-down and the resampled length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "whisper/signal.hpp"
#include "whisper/wav.hpp"

using namespace ombrix::whisper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto clip = read_wav(std::span<const unsigned char>(data, size));
  if (!clip) return 0;
  auto samples = clip->format == SampleFormat::integer ? collect_int16_samples(*clip) : collect_float_samples(*clip);
  if (clip->channels > 1) samples = downmix_to_mono(std::move(samples), clip->channels);
  // Resample only what stays small: the length check itself is what matters here.
  if (resampled_length(samples.size(), clip->sample_rate) <= 1'000'000)
    (void)rms(resample_to_16k(std::move(samples), clip->sample_rate));
  return 0;
}
