#pragma once
// The answer channel of one page call: used exactly once, from any thread.
//
// An answer is written as JSON text by the thread that answers (a worker for
// task commands, the database's thread for queries), so the main loop only
// hands finished text to the page and never serialises a large value itself.
#include <algorithm>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace ombrix::fw {

// What travels back to the page: the resolved value as JSON text, or the
// rejection's text.
using AnswerText = Result<std::string>;

// An answer read back as values (the headless host and tests): the resolved
// value, or the rejection value (the core always rejects with a JSON string).
using Outcome = std::expected<Json, Json>;

// `value` as the JSON text the page receives. A string with nothing to escape
// (a screenshot's megabytes of Base64) is copied between its quotes as it is:
// the writer would go through it character by character, several times slower.
inline std::string answer_text(const Json& value) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    const bool plain = std::ranges::none_of(s, [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u < 0x20 || u >= 0x80 || c == '"' || c == '\\';
    });
    if (plain) {
      std::string text;
      text.reserve(s.size() + 2);
      text.append(1, '"').append(s).append(1, '"');
      return text;
    }
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline Outcome outcome_of(const AnswerText& a) {
  if (!a) return Outcome(std::unexpect, Json(a.error()));
  Json value = Json::parse(*a, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Outcome(std::unexpect, Json("the answer is not JSON"));
  return value;
}

class Reply {
 public:
  using Sink = std::function<void(AnswerText)>;

  Reply() = default;
  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  // Resolves with `value`, written as JSON text here, on the calling thread.
  void ok(const Json& value = nullptr) const {
    if (claim()) state_->sink(AnswerText(answer_text(value)));
  }
  // Resolves with text that is already one JSON value.
  void ok_json_text(std::string text) const {
    if (claim()) state_->sink(AnswerText(std::move(text)));
  }
  void err(std::string text) const {
    if (claim()) state_->sink(AnswerText(std::unexpect, std::move(text)));
  }
  bool answered() const { return !state_ || state_->used.load(); }

 private:
  bool claim() const { return state_ && !state_->used.exchange(true); }

  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> used{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace ombrix::fw
