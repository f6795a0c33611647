#pragma once
// Reads the pages' calls in the order they came, the large ones on a thread
// of its own: reading a call of megabytes (a long text a page stores or sends)
// takes hundreds of milliseconds, which on the main thread would hold every
// window's drawing and every other call that long. A call that comes while
// others are still being read waits for them, so calls are handed on in order.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "framework/call_message.hpp"

namespace ombrix::fw {

// Calls longer than this are read off the main thread.
inline constexpr std::size_t kLargeCallBytes = 256 * 1024;

class CallReader {
 public:
  using Post = std::function<void(std::function<void()>)>;  // runs work on the main thread, in order posted
  using Deliver = std::function<void(Result<CallMessage>)>;

  explicit CallReader(Post post, std::size_t large = kLargeCallBytes);
  // Reads what is still queued, then joins its thread.
  ~CallReader();
  CallReader(const CallReader&) = delete;
  CallReader& operator=(const CallReader&) = delete;

  // Main thread. `deliver` gets the call read from `text` on the main thread,
  // after every call given before it: at once when it is small and none waits.
  void read(std::shared_ptr<const std::string> text, Deliver deliver);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ombrix::fw
