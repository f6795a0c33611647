// Calls read in the order they came: a long one is read on the reader's
// thread, and the calls that come while it is being read wait for it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/call_reader.hpp"

namespace {

namespace fw = ombrix::fw;

// The main thread's queue, drained by the test's own thread.
class MainLine {
 public:
  fw::CallReader::Post post() {
    return [this](std::function<void()> fn) {
      {
        std::lock_guard lock(m_);
        work_.push_back(std::move(fn));
      }
      cv_.notify_all();
    };
  }
  // Runs posted work until `done` holds.
  void run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !work_.empty(); });
        fn = std::move(work_.front());
        work_.pop_front();
      }
      fn();
    }
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
};

std::shared_ptr<const std::string> call_text(const std::string& cmd, const std::string& value) {
  return std::make_shared<const std::string>(R"({"cmd":")" + cmd + R"(","args":{"v":")" + value + R"("}})");
}

constexpr std::size_t kLarge = 64;

TEST(CallReader, ASmallCallIsReadAtOnceWhenNoneWaits) {
  MainLine main;
  fw::CallReader reader(main.post(), kLarge);
  std::vector<std::string> got;
  reader.read(call_text("small", "x"), [&](auto call) { got.push_back(call ? call->cmd : call.error()); });
  EXPECT_EQ(got, std::vector<std::string>{"small"});
}

TEST(CallReader, CallsThatComeWhileALongOneIsReadWaitForIt) {
  MainLine main;
  fw::CallReader reader(main.post(), kLarge);
  std::vector<std::string> got;
  auto note = [&](ombrix::Result<fw::CallMessage> call) {
    got.push_back(call ? call->cmd + ":" + std::to_string(call->args["v"].get<std::string>().size()) : call.error());
  };
  reader.read(call_text("long", std::string(100000, 'a')), note);
  reader.read(call_text("small", "x"), note);
  reader.read(std::make_shared<const std::string>(std::string(kLarge * 2, '{')), note);  // long and no call
  reader.read(call_text("last", "yz"), note);
  EXPECT_TRUE(got.empty()) << "nothing is handed on before the long call";
  main.run_until([&] { return got.size() == 4; });
  EXPECT_EQ(got, (std::vector<std::string>{"long:100000", "small:1", "malformed call", "last:2"}));
  // Once none waits, a small call is read at once again.
  reader.read(call_text("again", "x"), note);
  EXPECT_EQ(got.back(), "again:1");
}

}  // namespace
