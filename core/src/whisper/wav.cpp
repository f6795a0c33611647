/*
 * Reads a WAV file held in memory and turns its samples into floats. read_wav walks the chunks
 * with a bounds-checked cursor, fills the clip's format from "fmt " and stops at the first "data"
 * chunk, which has to come later. The clip only views the caller's bytes, so these must stay alive
 * until a collector has copied the samples out. The caller picks the collector by the clip's
 * format.
 */
#include "whisper/wav.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "base/result.hpp"

namespace ombrix::whisper {
namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
// With this tag the actual format stands in the first two bytes of the sub-format GUID, in a
// longer "fmt " chunk.
constexpr std::uint16_t kFormatExtensible = 0xfffe;
// The tail that every KSDATAFORMAT_SUBTYPE GUID shares after its format tag.
constexpr std::array<unsigned char, 14> kSubtypeTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// A read position that stays within the bytes: pos_ never exceeds the size, so left() cannot wrap
// round. A number, tag or skip that does not fit fails without moving.
class Cursor {
 public:
  explicit Cursor(std::span<const unsigned char> b) : b_(b) {}
  std::size_t left() const { return b_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  // The array of 5 is a four-letter literal with its closing null. A mismatch still consumes the
  // four bytes.
  bool tag(const char (&want)[5]) {
    if (left() < 4) return false;
    bool same = std::memcmp(b_.data() + pos_, want, 4) == 0;
    pos_ += 4;
    return same;
  }
  std::optional<std::uint16_t> u16() {
    if (left() < 2) return std::nullopt;
    std::uint16_t v = static_cast<std::uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::optional<std::uint32_t> u32() {
    if (left() < 4) return std::nullopt;
    // Little-endian whatever the host. Each byte is widened before its shift, since a plain int
    // would have its sign bit set by a top byte of 0x80 or more.
    std::uint32_t v = std::uint32_t{b_[pos_]} | (std::uint32_t{b_[pos_ + 1]} << 8) |
                      (std::uint32_t{b_[pos_ + 2]} << 16) | (std::uint32_t{b_[pos_ + 3]} << 24);
    pos_ += 4;
    return v;
  }
  // Gives fewer bytes rather than failing, so a caller that needs exactly n has to compare the
  // size.
  std::span<const unsigned char> take(std::size_t n) {
    n = std::min(n, left());
    auto s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  bool skip(std::size_t n) {
    if (n > left()) return false;
    pos_ += n;
    return true;
  }

 private:
  std::span<const unsigned char> b_;
  std::size_t pos_ = 0;
};

std::unexpected<std::string> fail(const char* reason) { return std::unexpected(std::string(reason)); }

// Reads the body of a "fmt " chunk of `len` bytes into `clip`.
Result<> read_format(Cursor& c, std::uint32_t len, WavClip& clip) {
  if (len < 16) return fail("invalid fmt chunk size");
  // Taken before any field is read, while the position is still at the start of the chunk's body.
  const std::size_t end = c.pos() + len;
  // Declarators in one declaration are evaluated left to right, so the fields are read in file
  // order.
  auto tag = c.u16(), channels = c.u16();
  auto rate = c.u32(), byte_rate = c.u32();
  auto block_align = c.u16(), bits = c.u16();
  if (!tag || !channels || !rate || !byte_rate || !block_align || !bits) return fail("unexpected end of file");
  if (*channels == 0) return fail("number of channels is zero");
  if (*bits == 0) return fail("bits per sample is zero");
  if (*rate == 0) return fail("sample rate is zero");
  // Also guarantees a container of at least one byte, which read_wav needs when it divides by
  // bytes_per_sample.
  if (*block_align == 0 || *block_align % *channels != 0) return fail("invalid block align");
  std::uint16_t format = *tag;
  // Bytes per sample: a block of 4 bytes with 2 channels gives 2.
  std::uint16_t container = static_cast<std::uint16_t>(*block_align / *channels);
  std::uint16_t valid_bits = *bits;
  if (format == kFormatExtensible) {
    if (len < 40) return fail("invalid extensible fmt chunk size");
    auto extra = c.u16(), valid = c.u16();
    auto mask = c.u32();
    auto sub = c.take(16);
    if (!extra || !valid || !mask || sub.size() != 16) return fail("unexpected end of file");
    // 22 bytes are the valid bits (2), the channel mask (4) and the GUID (16).
    if (*extra < 22) return fail("invalid extensible fmt chunk size");
    if (!std::equal(kSubtypeTail.begin(), kSubtypeTail.end(), sub.begin() + 2))
      return fail("unsupported sample format");
    format = static_cast<std::uint16_t>(sub[0] | (sub[1] << 8));
    // Valid bits may be fewer than the container holds, such as 24 in 4 bytes; zero keeps the
    // plain field's value.
    if (*valid != 0) valid_bits = *valid;
  }
  if (format == kFormatPcm) {
    clip.format = SampleFormat::integer;
  } else if (format == kFormatFloat) {
    clip.format = SampleFormat::floating;
  } else {
    return fail("unsupported sample format");
  }
  if (valid_bits > container * 8u) return fail("bits per sample exceed the sample size");
  clip.channels = *channels;
  clip.sample_rate = *rate;
  clip.bits_per_sample = valid_bits;
  clip.bytes_per_sample = container;
  // The rest of the chunk (and its pad byte) is not needed.
  const std::size_t padded = end + (len & 1u);
  // A body of 18 bytes leaves 2 to skip after the 16 read; an odd length takes one more for
  // padding.
  if (!c.skip(padded > c.pos() ? padded - c.pos() : 0)) return fail("unexpected end of file");
  return {};
}

}  // namespace

Result<WavClip> read_wav(std::span<const unsigned char> bytes) {
  Cursor c(bytes);
  if (!c.tag("RIFF")) return fail("no RIFF tag found");
  // The RIFF size must be present but is not used; the bytes at hand set the limit.
  if (!c.u32()) return fail("unexpected end of file");
  if (!c.tag("WAVE")) return fail("no WAVE tag found");
  WavClip clip;
  bool have_format = false;
  for (;;) {
    // Eight bytes are a chunk's id and length. With them present, the reads below cannot fail, so
    // u32 is dereferenced untested.
    if (c.left() < 8) return fail(have_format ? "missing data chunk" : "missing fmt chunk");
    std::array<char, 4> id{};
    auto raw = c.take(4);
    std::memcpy(id.data(), raw.data(), 4);
    const std::uint32_t len = *c.u32();
    const std::string_view name(id.data(), 4);
    if (name == "fmt ") {
      if (auto r = read_format(c, len, clip); !r) return std::unexpected(r.error());
      have_format = true;
    } else if (name == "data") {
      if (!have_format) return fail("missing fmt chunk");
      if (len % clip.bytes_per_sample != 0) return fail("data chunk length is not a multiple of sample size");
      clip.declared_samples = len / clip.bytes_per_sample;
      // The samples must fill whole frames: 8 bytes of 2-byte stereo are 4 samples, 2 frames.
      if (clip.declared_samples % clip.channels != 0) return fail("invalid data chunk length");
      // May be shorter than `len` in a file that was cut off. That is no error; the collectors
      // stop at the bytes present.
      clip.data = c.take(len);
      return clip;
    } else {
      // Chunks of odd length are followed by a pad byte, without which the next id would be read
      // one byte early.
      if (!c.skip(std::size_t{len} + (len & 1u))) return fail(have_format ? "missing data chunk" : "missing fmt chunk");
    }
  }
}

std::vector<float> collect_int16_samples(const WavClip& clip) {
  std::vector<float> out;
  const std::size_t width = clip.bytes_per_sample;
  const bool eight = clip.bits_per_sample == 8 && width == 1;
  const bool sixteen = clip.bits_per_sample == 16 && width == 2;
  // Other widths give an empty list, not an error.
  if (!eight && !sixteen) return out;
  // The smaller of the promised and the present count; an incomplete last sample is dropped.
  const std::size_t present = std::min<std::size_t>(clip.declared_samples, clip.data.size() / width);
  out.reserve(present);
  for (std::size_t i = 0; i < present; ++i) {
    const unsigned char* p = clip.data.data() + i * width;
    const int v =
        eight ? int{p[0]} - 128 : int{static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)))};
    // A 16-bit -32768 comes out slightly below -1, which bound_samples later clamps.
    out.push_back(static_cast<float>(v) / 32767.0f);
  }
  return out;
}

std::vector<float> collect_float_samples(const WavClip& clip) {
  std::vector<float> out;
  if (clip.bits_per_sample != 32 || clip.bytes_per_sample != 4) return out;
  const std::size_t present = std::min<std::size_t>(clip.declared_samples, clip.data.size() / 4);
  out.reserve(present);
  for (std::size_t i = 0; i < present; ++i) {
    const unsigned char* p = clip.data.data() + i * 4;
    const std::uint32_t bits =
        std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    // The bits are taken as they are, so a NaN or infinity in the file gets through here and is
    // left for bound_samples to refuse.
    out.push_back(std::bit_cast<float>(bits));
  }
  return out;
}

}  // namespace ombrix::whisper
