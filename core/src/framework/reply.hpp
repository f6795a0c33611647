#pragma once
// The answer channel of one page call: used exactly once, from any thread.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "base/json.hpp"

namespace ombrix::fw {

// A resolved value, or the rejection value (the core always rejects with a JSON string).
using Outcome = std::expected<Json, Json>;

class Reply {
 public:
  using Sink = std::function<void(Outcome)>;

  Reply() = default;
  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void ok(Json value = nullptr) const { send(Outcome(std::move(value))); }
  void err(std::string text) const { send(Outcome(std::unexpect, Json(std::move(text)))); }
  void send(Outcome outcome) const {
    if (!state_ || state_->used.exchange(true)) return;
    state_->sink(std::move(outcome));
  }
  bool answered() const { return !state_ || state_->used.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> used{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace ombrix::fw
