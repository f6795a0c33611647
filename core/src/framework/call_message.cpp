#include "framework/call_message.hpp"

#include <glib.h>

#include <optional>

#include "base/handle.hpp"
#include "base/result.hpp"

namespace ombrix::fw {
namespace {

// The UTF-16 unit of the four hex digits at `pos`, if they are there.
std::optional<unsigned> hex_unit(std::string_view s, std::size_t pos) {
  if (pos + 4 > s.size()) return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const char c = s[i];
    unit <<= 4;
    if (c >= '0' && c <= '9')
      unit |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      unit |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      unit |= static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return unit;
}

bool is_high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The low half of a pair escaped at `pos` ("\uDCxx"), if it is there.
bool low_escape_at(std::string_view s, std::size_t pos) {
  if (pos + 6 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return false;
  auto unit = hex_unit(s, pos + 2);
  return unit && is_low(*unit);
}

// Whether a "\uD8xx"–"\uDFxx" escape may be in the text (a "\\u" that is an
// escaped backslash counts too: the check only decides whether to look closer).
bool may_hold_surrogate_escape(std::string_view t) {
  for (auto at = t.find("\\u"); at != std::string_view::npos; at = t.find("\\u", at + 2)) {
    if (at + 3 >= t.size()) return false;
    const char hi = t[at + 2], next = t[at + 3];
    if ((hi == 'd' || hi == 'D') && std::string_view("89abcdefABCDEF").find(next) != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

std::string mend_lone_surrogates(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  bool in_string = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (!in_string || c == '"') {
      if (c == '"') in_string = !in_string;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= t.size()) {
      out += c;
      continue;
    }
    auto unit = t[i + 1] == 'u' ? hex_unit(t, i + 2) : std::nullopt;
    if (!unit) {  // another escape (or a broken one, which the parser refuses)
      out += t.substr(i, 2);
      ++i;
      continue;
    }
    if (is_high(*unit) && low_escape_at(t, i + 6)) {
      out += t.substr(i, 12);
      i += 11;
    } else if (is_high(*unit) || is_low(*unit)) {
      out += "\\ufffd";
      i += 5;
    } else {
      out += t.substr(i, 6);
      i += 5;
    }
  }
  return out;
}

Result<CallMessage> read_call_message(std::string_view text) {
  // Nearly every call holds no surrogate escape and is UTF-8 already: it is
  // read where it lies, with no copy of a text that may be megabytes long.
  std::string mended;
  std::string_view json = text;
  if (may_hold_surrogate_escape(text)) json = mended = mend_lone_surrogates(text);
  if (!g_utf8_validate_len(json.data(), json.size(), nullptr)) {
    Handle<gchar, g_free> valid(g_utf8_make_valid(json.data(), static_cast<gssize>(json.size())));
    json = mended = valid.get();
  }
  Json msg = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return std::unexpected("malformed call");
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return std::unexpected("malformed call");
  CallMessage call{cmd->get<std::string>(), Json::object()};
  if (auto args = msg.find("args"); args != msg.end()) call.args = std::move(*args);
  return call;
}

}  // namespace ombrix::fw
