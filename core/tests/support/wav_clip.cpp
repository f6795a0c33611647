/*
 * Decodes Base64 text and reads the WAV header at fixed offsets, so it accepts just the plain
 * layout with the data chunk at offset 36. Header fields are handed over as found, for the caller
 * to compare.
 */
#include "support/wav_clip.hpp"

#include <cstring>

#include "base/base64.hpp"

namespace ombrix::test {
namespace {
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) {
  // Each byte is widened first; a high byte of 0x80 or more would overflow a shifted int.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
}  // namespace

std::vector<float> WavClip::as_floats() const {
  std::vector<float> out;
  out.reserve(samples.size());
  for (auto s : samples) out.push_back(static_cast<float>(s) / 32767.0f);
  return out;
}

std::optional<WavClip> read_clip(std::string_view base64) {
  auto bytes = base64_decode(base64);
  if (!bytes || bytes->size() < 44) return std::nullopt;
  const unsigned char* p = bytes->data();
  if (std::memcmp(p, "RIFF", 4) || std::memcmp(p + 8, "WAVEfmt ", 8) || std::memcmp(p + 36, "data", 4))
    return std::nullopt;
  WavClip c;
  c.file_size = bytes->size();
  c.riff_size = u32(p + 4);
  c.fmt_size = u32(p + 16);
  c.format = u16(p + 20);
  c.channels = u16(p + 22);
  c.sample_rate = u32(p + 24);
  c.byte_rate = u32(p + 28);
  c.block_align = u16(p + 32);
  c.bits = u16(p + 34);
  c.data_size = u32(p + 40);
  // Reads to the file's end, whatever data_size says; an odd last byte is left out.
  for (std::size_t i = 44; i + 1 < bytes->size(); i += 2) c.samples.push_back(static_cast<std::int16_t>(u16(p + i)));
  return c;
}

}  // namespace ombrix::test
