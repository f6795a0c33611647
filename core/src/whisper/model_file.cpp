/*
 * Checks that a file has the full structure of a ggml speech model, without reading the weights
 * themselves. It walks the header, the mel filters, the vocabulary and the tensor records in file
 * order and stops at the first mismatch with an error text. The header values, once in range,
 * determine the exact set of tensors, and each record is ticked off against that set. All reading
 * goes through one Reader, which counts down the bytes left, so a length found in the file cannot
 * lead past its end.
 */
#include "whisper/model_file.hpp"

#include <fmt/format.h>
#include <ggml.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "base/result.hpp"

namespace ombrix::whisper {
namespace {

// The integer is stored low byte first, so a matching file begins with the bytes 6c 6d 67 67.
constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml", little endian
constexpr std::int32_t kMinVocab = 51864;     // the special tokens' ids are fixed up to here
constexpr std::int32_t kMaxVocab = 65536;
constexpr std::int32_t kAudioCtx = 1500;  // 30 s of audio after the encoder's convolutions
constexpr std::int32_t kTextCtx = 448;
constexpr std::int32_t kFftBins = 201;  // 1 + 400 / 2
// This bound keeps the size arithmetic within 64 bits: the largest weight has 4 * 16384 * 16384 =
// 2^30 elements, or 4 GiB at four bytes each.
constexpr std::int32_t kMaxState = 16384;
constexpr std::int32_t kMaxLayers = 256;
constexpr std::uint32_t kMaxTokenBytes = 1024;
constexpr std::int32_t kMaxNameBytes = 256;

// The order of the fields in the file is set by the list in check_model_file, not by this
// declaration.
struct Hparams {
  std::int32_t n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer, n_text_ctx, n_text_state, n_text_head,
      n_text_layer, n_mels, ftype;
};

using Shape = std::array<std::int64_t, 3>;

struct Expected {
  Shape shape;
  ggml_type type;
  bool seen = false;
};

// The thousands of a ggml file type carry the quantisation version and are dropped: 2007 becomes
// 7, GGML_FTYPE_MOSTLY_Q8_0. An unlisted type gives nullopt, which check_hparams turns into an
// error.
std::optional<ggml_type> weight_type(std::int32_t ftype) {
  switch (ftype % 1000) {
    case GGML_FTYPE_ALL_F32:
      return GGML_TYPE_F32;
    case GGML_FTYPE_MOSTLY_F16:
      return GGML_TYPE_F16;
    case GGML_FTYPE_MOSTLY_Q4_0:
      return GGML_TYPE_Q4_0;
    case GGML_FTYPE_MOSTLY_Q4_1:
      return GGML_TYPE_Q4_1;
    case GGML_FTYPE_MOSTLY_Q5_0:
      return GGML_TYPE_Q5_0;
    case GGML_FTYPE_MOSTLY_Q5_1:
      return GGML_TYPE_Q5_1;
    case GGML_FTYPE_MOSTLY_Q8_0:
      return GGML_TYPE_Q8_0;
    case GGML_FTYPE_MOSTLY_Q2_K:
      return GGML_TYPE_Q2_K;
    case GGML_FTYPE_MOSTLY_Q3_K:
      return GGML_TYPE_Q3_K;
    case GGML_FTYPE_MOSTLY_Q4_K:
      return GGML_TYPE_Q4_K;
    case GGML_FTYPE_MOSTLY_Q5_K:
      return GGML_TYPE_Q5_K;
    case GGML_FTYPE_MOSTLY_Q6_K:
      return GGML_TYPE_Q6_K;
    default:
      return std::nullopt;
  }
}

// The tensors a model with these values must hold.
std::map<std::string, Expected> expected_tensors(const Hparams& h, ggml_type wtype) {
  // Convolution weights are never quantised: a Q5_0 model still holds them as F16, and only an
  // all-F32 model has them as F32.
  const ggml_type vtype = wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
  const ggml_type f32 = GGML_TYPE_F32;
  // One width serves encoder and decoder alike, because check_hparams has refused a header where
  // the two differ.
  const std::int64_t s = h.n_audio_state;
  std::map<std::string, Expected> t;
  auto add = [&](std::string name, Shape shape, ggml_type type) { t.emplace(std::move(name), Expected{shape, type}); };
  auto block = [&](const std::string& p) {
    add(p + "mlp_ln.weight", {s, 1, 1}, f32);
    add(p + "mlp_ln.bias", {s, 1, 1}, f32);
    add(p + "mlp.0.weight", {s, 4 * s, 1}, wtype);
    add(p + "mlp.0.bias", {4 * s, 1, 1}, f32);
    add(p + "mlp.2.weight", {4 * s, s, 1}, wtype);
    add(p + "mlp.2.bias", {s, 1, 1}, f32);
  };
  auto attention = [&](const std::string& p, const std::string& ln, const std::string& attn) {
    add(p + ln + ".weight", {s, 1, 1}, f32);
    add(p + ln + ".bias", {s, 1, 1}, f32);
    add(p + attn + ".query.weight", {s, s, 1}, wtype);
    add(p + attn + ".query.bias", {s, 1, 1}, f32);
    // The key projection has no bias, so a record for one is refused as unexpected.
    add(p + attn + ".key.weight", {s, s, 1}, wtype);
    add(p + attn + ".value.weight", {s, s, 1}, wtype);
    add(p + attn + ".value.bias", {s, 1, 1}, f32);
    add(p + attn + ".out.weight", {s, s, 1}, wtype);
    add(p + attn + ".out.bias", {s, 1, 1}, f32);
  };
  add("encoder.positional_embedding", {s, h.n_audio_ctx, 1}, f32);
  add("encoder.conv1.weight", {3, h.n_mels, s}, vtype);
  add("encoder.conv1.bias", {1, s, 1}, f32);
  add("encoder.conv2.weight", {3, s, s}, vtype);
  add("encoder.conv2.bias", {1, s, 1}, f32);
  add("encoder.ln_post.weight", {s, 1, 1}, f32);
  add("encoder.ln_post.bias", {s, 1, 1}, f32);
  for (int i = 0; i < h.n_audio_layer; ++i) {
    const auto p = fmt::format("encoder.blocks.{}.", i);
    block(p);
    attention(p, "attn_ln", "attn");
  }
  add("decoder.positional_embedding", {s, h.n_text_ctx, 1}, f32);
  add("decoder.token_embedding.weight", {s, h.n_vocab, 1}, wtype);
  add("decoder.ln.weight", {s, 1, 1}, f32);
  add("decoder.ln.bias", {s, 1, 1}, f32);
  for (int i = 0; i < h.n_text_layer; ++i) {
    const auto p = fmt::format("decoder.blocks.{}.", i);
    block(p);
    attention(p, "attn_ln", "attn");
    attention(p, "cross_attn_ln", "cross_attn");
  }
  // An encoder layer adds 15 tensors, a decoder layer 24 with its second attention, and 11 stand
  // outside the layers; 6 layers of each give 11 + 90 + 144 = 245.
  return t;
}

class Reader {
 public:
  Reader(std::ifstream& in, std::uint64_t size) : in_(in), left_(size) {}
  std::uint64_t left() const { return left_; }

  bool bytes(void* out, std::uint64_t n) {
    if (n > left_) return false;
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    if (!in_) return false;
    left_ -= n;
    return true;
  }
  template <class T>
  bool value(T& out) {
    return bytes(&out, sizeof out);  // the format is little endian, as is this machine
  }
  bool skip(std::uint64_t n) {
    // Seeking past the end of a file need not fail by itself, so only this comparison catches
    // weights that are cut short.
    if (n > left_) return false;
    in_.seekg(static_cast<std::streamoff>(n), std::ios::cur);
    if (!in_) return false;
    left_ -= n;
    return true;
  }

 private:
  std::ifstream& in_;
  std::uint64_t left_;
};

bool in_range(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

Result<> check_hparams(const Hparams& h) {
  auto bad = [](std::string_view what) { return std::unexpected(fmt::format("bad {} in the header", what)); };
  if (!in_range(h.n_vocab, kMinVocab, kMaxVocab)) return bad("vocabulary size");
  if (h.n_audio_ctx != kAudioCtx) return bad("audio context");
  if (h.n_text_ctx != kTextCtx) return bad("text context");
  if (!in_range(h.n_audio_state, 1, kMaxState) || h.n_text_state != h.n_audio_state) return bad("state size");
  // The range test comes first, so a head count of zero never reaches the remainder. A state of
  // 512 passes with 8 heads and fails with 7.
  if (!in_range(h.n_audio_head, 1, h.n_audio_state) || h.n_audio_state % h.n_audio_head != 0)
    return bad("encoder head count");
  if (!in_range(h.n_text_head, 1, h.n_text_state) || h.n_text_state % h.n_text_head != 0)
    return bad("decoder head count");
  if (!in_range(h.n_audio_layer, 1, kMaxLayers)) return bad("encoder layer count");
  if (!in_range(h.n_text_layer, 1, kMaxLayers)) return bad("decoder layer count");
  if (h.n_mels != 80 && h.n_mels != 128) return bad("mel band count");
  // The sign needs its own test: -1000 % 1000 is 0, which weight_type would accept as F32.
  if (h.ftype < 0 || !weight_type(h.ftype)) return bad("weight type");
  return {};
}

}  // namespace

Result<> check_model_file(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::unexpected(ec.message());
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::string("cannot open the file"));
  Reader r(in, size);
  const auto truncated = [](std::string_view where) {
    return std::unexpected(fmt::format("the file ends inside the {}", where));
  };

  std::uint32_t magic = 0;
  if (!r.value(magic)) return truncated("header");
  if (magic != kMagic) return std::unexpected(std::string("not a ggml model file"));
  Hparams h{};
  for (std::int32_t* v : {&h.n_vocab, &h.n_audio_ctx, &h.n_audio_state, &h.n_audio_head, &h.n_audio_layer,
                          &h.n_text_ctx, &h.n_text_state, &h.n_text_head, &h.n_text_layer, &h.n_mels, &h.ftype})
    if (!r.value(*v)) return truncated("header");
  if (auto ok = check_hparams(h); !ok) return ok;

  std::int32_t n_mel = 0, n_fft = 0;
  if (!r.value(n_mel) || !r.value(n_fft)) return truncated("mel filters");
  if (n_mel != h.n_mels || n_fft != kFftBins) return std::unexpected(std::string("bad mel filter size"));
  // The filter values are passed over unread; 80 bands take 80 * 201 * 4 = 64,320 bytes.
  if (!r.skip(std::uint64_t(n_mel) * std::uint64_t(n_fft) * sizeof(float))) return truncated("mel filters");

  std::int32_t n_tokens = 0;
  if (!r.value(n_tokens)) return truncated("vocabulary");
  // The file may list fewer tokens than the header's vocabulary size, but not more. Zero passes
  // here and fails below for want of a blank token.
  if (!in_range(n_tokens, 0, h.n_vocab)) return std::unexpected(std::string("bad vocabulary size"));
  bool has_blank = false;
  std::string token;
  for (std::int32_t i = 0; i < n_tokens; ++i) {
    std::uint32_t len = 0;
    if (!r.value(len)) return truncated("vocabulary");
    // Tested before the resize, so a damaged length cannot ask for a huge buffer.
    if (len > kMaxTokenBytes) return std::unexpected(std::string("bad token length"));
    token.resize(len);
    if (!r.bytes(token.data(), len)) return truncated("vocabulary");
    if (token == " ") has_blank = true;
  }
  if (!has_blank) return std::unexpected(std::string("the vocabulary has no blank token"));

  const ggml_type wtype = *weight_type(h.ftype);
  auto tensors = expected_tensors(h, wtype);
  std::size_t seen = 0;
  // Records run to the very end of the file, so stray bytes after the last tensor are read as
  // another record and refused.
  while (r.left() > 0) {
    std::int32_t n_dims = 0, name_len = 0, ttype = 0;
    if (!r.value(n_dims) || !r.value(name_len) || !r.value(ttype)) return truncated("tensors");
    if (!in_range(n_dims, 1, 4) || !in_range(name_len, 1, kMaxNameBytes))
      return std::unexpected(std::string("bad tensor record"));
    // Dimensions that a record leaves out count as 1, so a one-dimensional record of 512 matches
    // the shape {512, 1, 1}.
    std::array<std::int32_t, 4> ne{1, 1, 1, 1};
    for (std::int32_t d = 0; d < n_dims; ++d)
      if (!r.value(ne[static_cast<std::size_t>(d)])) return truncated("tensors");
    std::string name(static_cast<std::size_t>(name_len), '\0');
    if (!r.bytes(name.data(), name.size())) return truncated("tensors");
    auto it = tensors.find(name);
    if (it == tensors.end()) return std::unexpected(fmt::format("unexpected tensor '{}'", name));
    Expected& want = it->second;
    // Without this test a repeated tensor could make up the count for a missing one.
    if (want.seen) return std::unexpected(fmt::format("tensor '{}' appears twice", name));
    if (ne[0] != want.shape[0] || ne[1] != want.shape[1] || ne[2] != want.shape[2] || ne[3] != 1)
      return std::unexpected(fmt::format("tensor '{}' has the wrong shape", name));
    if (ttype != want.type) return std::unexpected(fmt::format("tensor '{}' has the wrong type", name));
    const auto block = static_cast<std::uint64_t>(ggml_blck_size(want.type));
    const auto row = static_cast<std::uint64_t>(ne[0]);
    if (row % block != 0) return std::unexpected(fmt::format("tensor '{}' has the wrong shape", name));
    // Sizes go by whole blocks along the row: a 512 by 512 Q8_0 weight has 512 / 32 = 16 blocks of
    // 34 bytes in a row, so 544 * 512 = 278,528 bytes. The shape test above has already ruled out
    // negative dimensions.
    const std::uint64_t data = row / block * ggml_type_size(want.type) * std::uint64_t(ne[1]) * std::uint64_t(ne[2]);
    if (!r.skip(data)) return truncated("tensors");
    want.seen = true;
    ++seen;
  }
  // Unknown and repeated names were refused in the loop, so equal counts mean that every expected
  // tensor was found.
  if (seen != tensors.size())
    return std::unexpected(fmt::format("{} of {} tensors are missing", tensors.size() - seen, tensors.size()));
  return {};
}

}  // namespace ombrix::whisper
