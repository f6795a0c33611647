/*
 * Assembles WAV bytes in memory, least significant byte first whatever the host's order. The
 * sample helpers turn numbers into raw bytes, wav_file puts the headers in front of them, and
 * base64 turns the result into text. Nothing checks that the samples match the spec, which is what
 * lets a test build a malformed file.
 */
#include "support/wav_builder.hpp"

#include <bit>
#include <cmath>
#include <span>

#include "extensions/http/base64.hpp"

namespace ombrix::test {
namespace {

void put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

std::string wav_file(const WavSpec& spec, const std::string& samples) {
  // Rounded up to whole bytes: 24 bits take 3, and a stereo 16-bit block is 2 * 2 = 4.
  const std::uint16_t container = static_cast<std::uint16_t>((spec.bits + 7) / 8);
  const std::uint16_t block = static_cast<std::uint16_t>(container * spec.channels);
  std::string fmt;
  put16(fmt, spec.extensible ? 0xfffe : spec.format);
  put16(fmt, spec.channels);
  put32(fmt, spec.rate);
  put32(fmt, spec.rate * block);
  put16(fmt, block);
  put16(fmt, spec.bits);
  if (spec.extensible) {
    // Counts the bytes that follow it, 2 + 4 + 2 + 14; the chunk grows from 16 to 40 bytes.
    put16(fmt, 22);
    put16(fmt, spec.bits);
    put32(fmt, spec.channels == 2 ? 3 : 4);
    put16(fmt, spec.format);  // the sub-format GUID: the format tag, then the fixed tail
    const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    fmt.append(reinterpret_cast<const char*>(tail), sizeof tail);
  }
  std::string out = "RIFF";
  // Counts the bytes really present, even when data_size declares another length: 8 sample bytes
  // give 4 + 8 + 16 + 8 + 8 = 44.
  put32(out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + samples.size()));
  out += "WAVEfmt ";
  put32(out, static_cast<std::uint32_t>(fmt.size()));
  out += fmt;
  out += "data";
  put32(out, spec.data_size.value_or(static_cast<std::uint32_t>(samples.size())));
  out += samples;
  return out;
}

std::string pcm16(std::size_t count, std::int16_t value) { return pcm16(std::vector<std::int16_t>(count, value)); }

std::string pcm16(const std::vector<std::int16_t>& values) {
  std::string s;
  for (auto v : values) put16(s, static_cast<std::uint16_t>(v));
  return s;
}

std::string float32(std::size_t count, float value) {
  std::string s;
  // The bits are copied unchanged, so a NaN or an infinity reaches the file.
  for (std::size_t i = 0; i < count; ++i) put32(s, std::bit_cast<std::uint32_t>(value));
  return s;
}

std::string tone16(std::size_t count, std::uint32_t rate) {
  std::vector<std::int16_t> v(count);
  for (std::size_t i = 0; i < count; ++i)
    v[i] =
        static_cast<std::int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / rate));
  return pcm16(v);
}

std::string base64(const std::string& bytes) {
  return ext::http::base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace ombrix::test
