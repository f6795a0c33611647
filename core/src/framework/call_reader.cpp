#include "framework/call_reader.hpp"

#include "framework/serial_worker.hpp"

namespace ombrix::fw {

struct CallReader::Impl {
  Impl(Post p, std::size_t l) : post(std::move(p)), large(l) {}
  Post post;
  std::size_t large;
  // Calls handed to the thread and not yet delivered; main thread only. Kept
  // apart from the reader so that a delivery still queued when it goes finds it.
  std::shared_ptr<std::size_t> waiting = std::make_shared<std::size_t>(0);
  SerialWorker worker{"ombrix-calls"};  // last: joined first
};

CallReader::CallReader(Post post, std::size_t large) : impl_(std::make_unique<Impl>(std::move(post), large)) {}

CallReader::~CallReader() = default;

void CallReader::read(std::shared_ptr<const std::string> text, Deliver deliver) {
  if (text->size() <= impl_->large && *impl_->waiting == 0) {
    deliver(read_call_message(*text));
    return;
  }
  ++*impl_->waiting;
  impl_->worker.post(
      [post = impl_->post, waiting = impl_->waiting, text = std::move(text), deliver = std::move(deliver)]() mutable {
        auto call = std::make_shared<Result<CallMessage>>(read_call_message(*text));
        text.reset();
        post([waiting = std::move(waiting), call = std::move(call), deliver = std::move(deliver)] {
          --*waiting;
          deliver(std::move(*call));
        });
      });
}

}  // namespace ombrix::fw
