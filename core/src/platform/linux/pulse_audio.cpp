#include "platform/linux/pulse_audio.hpp"

#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace ombrix::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr auto kQueryLimit = std::chrono::seconds(5);
constexpr pa_usec_t kFragmentUsec = 20000;

std::string pa_text(int err) { return pa_strerror(err); }

struct SinkInfo {
  std::string name;
  std::optional<std::string> description;
  std::uint32_t rate = 0;
  std::string monitor;
};

struct SourceInfo {
  std::string name;
  std::optional<std::string> description;
};

// One main loop with one context, on the thread that made it. A stop request
// from another thread interrupts any wait through an eventfd in the loop.
class Connection {
 public:
  enum class Run { done, timeout, stopped, failed };

  Connection() : loop_(pa_mainloop_new()), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Connection() {
    if (ctx_) {
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (wake_event_) pa_mainloop_get_api(loop_)->io_free(wake_event_);
    if (loop_) pa_mainloop_free(loop_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::expected<void, std::string> connect(std::stop_token stop) {
    if (!loop_ || wake_fd_ < 0) return std::unexpected(std::string("cannot create the PulseAudio main loop"));
    pa_mainloop_api* api = pa_mainloop_get_api(loop_);
    wake_event_ = api->io_new(
        api, wake_fd_, PA_IO_EVENT_INPUT,
        +[](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
          std::uint64_t n;
          while (::read(fd, &n, sizeof n) > 0) {}
        },
        nullptr);
    ctx_ = pa_context_new(api, "Ombrix");
    if (!ctx_) return std::unexpected(std::string("cannot create a PulseAudio context"));
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::unexpected(error());
    auto ready = [&] {
      auto s = pa_context_get_state(ctx_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    switch (run_until(ready, Clock::now() + kConnectLimit, stop)) {
      case Run::done:
        if (pa_context_get_state(ctx_) == PA_CONTEXT_READY) return {};
        return std::unexpected(error());
      case Run::timeout:
        return std::unexpected(std::string("no answer from the PulseAudio server"));
      case Run::stopped:
        return std::unexpected(std::string("stopped"));
      case Run::failed:
        return std::unexpected(error());
    }
    return std::unexpected(error());
  }

  bool context_good() const { return ctx_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_)); }
  pa_context* context() const { return ctx_; }
  std::string error() const { return ctx_ ? pa_text(pa_context_errno(ctx_)) : std::string("no PulseAudio connection"); }

  // Runs the loop until `done()`, the deadline, a stop request or a broken loop.
  Run run_until(const std::function<bool()>& done, Clock::time_point deadline, std::stop_token stop) {
    std::stop_callback wake(stop, [fd = wake_fd_] {
      std::uint64_t one = 1;
      [[maybe_unused]] auto r = ::write(fd, &one, sizeof one);
    });
    for (;;) {
      if (done()) return Run::done;
      if (stop.stop_requested()) return Run::stopped;
      if (ctx_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_))) return Run::failed;
      const auto now = Clock::now();
      if (now >= deadline) return Run::timeout;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
      const int timeout = static_cast<int>(std::min<long long>(left, 1'000'000'000));
      if (pa_mainloop_prepare(loop_, timeout) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
        return Run::failed;
    }
  }

  // Runs one introspection operation to its end.
  std::expected<void, std::string> await(pa_operation* op, const bool& finished, std::stop_token stop) {
    if (!op) return std::unexpected(error());
    auto result = run_until([&] { return finished; }, Clock::now() + kQueryLimit, stop);
    if (result != Run::done) pa_operation_cancel(op);
    pa_operation_unref(op);
    switch (result) {
      case Run::done:
        return {};
      case Run::timeout:
        return std::unexpected(std::string("no answer from the PulseAudio server"));
      case Run::stopped:
        return std::unexpected(std::string("stopped"));
      case Run::failed:
        return std::unexpected(error());
    }
    return {};
  }

 private:
  pa_mainloop* loop_ = nullptr;
  int wake_fd_ = -1;
  pa_io_event* wake_event_ = nullptr;
  pa_context* ctx_ = nullptr;
};

struct ServerDefaults {
  std::optional<std::string> sink, source;
};

std::expected<ServerDefaults, std::string> server_defaults(Connection& c, std::stop_token stop) {
  struct Job {
    ServerDefaults out;
    bool finished = false;
  } job;
  auto* op = pa_context_get_server_info(
      c.context(),
      +[](pa_context*, const pa_server_info* i, void* u) {
        auto* j = static_cast<Job*>(u);
        if (i && i->default_sink_name && *i->default_sink_name) j->out.sink = i->default_sink_name;
        if (i && i->default_source_name && *i->default_source_name) j->out.source = i->default_source_name;
        j->finished = true;
      },
      &job);
  if (auto r = c.await(op, job.finished, stop); !r) return std::unexpected(r.error());
  return job.out;
}

std::expected<std::vector<SinkInfo>, std::string> list_sinks(Connection& c, std::stop_token stop) {
  struct Job {
    std::vector<SinkInfo> out;
    bool finished = false;
    bool failed = false;
  } job;
  auto* op = pa_context_get_sink_info_list(
      c.context(),
      +[](pa_context*, const pa_sink_info* i, int eol, void* u) {
        auto* j = static_cast<Job*>(u);
        if (eol != 0) {
          j->failed = eol < 0;
          j->finished = true;
          return;
        }
        if (!i || !i->name) return;
        SinkInfo s;
        s.name = i->name;
        if (i->description) s.description = i->description;
        s.rate = i->sample_spec.rate;
        if (i->monitor_source_name) s.monitor = i->monitor_source_name;
        j->out.push_back(std::move(s));
      },
      &job);
  if (auto r = c.await(op, job.finished, stop); !r) return std::unexpected(r.error());
  if (job.failed) return std::unexpected(c.error());
  return job.out;
}

std::expected<std::vector<SourceInfo>, std::string> list_input_sources(Connection& c, std::stop_token stop) {
  struct Job {
    std::vector<SourceInfo> out;
    bool finished = false;
    bool failed = false;
  } job;
  auto* op = pa_context_get_source_info_list(
      c.context(),
      +[](pa_context*, const pa_source_info* i, int eol, void* u) {
        auto* j = static_cast<Job*>(u);
        if (eol != 0) {
          j->failed = eol < 0;
          j->finished = true;
          return;
        }
        // A sink's monitor is no input endpoint.
        if (!i || !i->name || i->monitor_of_sink != PA_INVALID_INDEX) return;
        SourceInfo s;
        s.name = i->name;
        if (i->description) s.description = i->description;
        j->out.push_back(std::move(s));
      },
      &job);
  if (auto r = c.await(op, job.finished, stop); !r) return std::unexpected(r.error());
  if (job.failed) return std::unexpected(c.error());
  return job.out;
}

float float_le(const unsigned char* p) {
  const std::uint32_t bits =
      std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  return std::bit_cast<float>(bits);
}

// The record stream on a sink's monitor source.
class PulseLoopback final : public LoopbackCapture {
 public:
  PulseLoopback(std::unique_ptr<Connection> c, std::uint32_t rate) : conn_(std::move(c)), rate_(rate) {}
  ~PulseLoopback() override {
    if (stream_) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
  }

  std::expected<void, std::string> start(const std::string& monitor, std::stop_token stop) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate_, 1};
    if (!pa_sample_spec_valid(&spec)) return std::unexpected("unsupported sample rate " + std::to_string(rate_));
    stream_ = pa_stream_new(conn_->context(), "Ombrix loopback", &spec, nullptr);
    if (!stream_) return std::unexpected(conn_->error());
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
    // Never moved elsewhere (say, to a microphone) when the sink goes away: the stream fails instead.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, monitor.c_str(), &attr, flags) < 0) return std::unexpected(conn_->error());
    auto settled = [&] {
      auto s = pa_stream_get_state(stream_);
      return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    };
    auto run = conn_->run_until(settled, Clock::now() + kConnectLimit, stop);
    if (run == Connection::Run::done && pa_stream_get_state(stream_) == PA_STREAM_READY) return {};
    if (run == Connection::Run::timeout) return std::unexpected(std::string("the capture stream did not start"));
    if (run == Connection::Run::stopped) return std::unexpected(std::string("stopped"));
    return std::unexpected(conn_->error());
  }

  std::uint32_t rate() const override { return rate_; }

  CaptureWait next(std::chrono::milliseconds timeout, std::stop_token stop) override {
    auto readable = [&] {
      // (size_t)-1, a failed stream, counts as readable: the check below ends it.
      return pa_stream_get_state(stream_) != PA_STREAM_READY || pa_stream_readable_size(stream_) > 0;
    };
    switch (conn_->run_until(readable, Clock::now() + timeout, stop)) {
      case Connection::Run::done:
        break;
      case Connection::Run::stopped:
        return {CaptureWait::Kind::stopped};
      case Connection::Run::timeout:
      case Connection::Run::failed:
        return {CaptureWait::Kind::ended};
    }
    if (pa_stream_get_state(stream_) != PA_STREAM_READY ||
        pa_stream_readable_size(stream_) == static_cast<std::size_t>(-1))
      return {CaptureWait::Kind::ended};

    CaptureWait out{CaptureWait::Kind::packet};
    for (;;) {
      const std::size_t size = pa_stream_readable_size(stream_);
      if (size == 0 || size == static_cast<std::size_t>(-1)) break;
      const void* data = nullptr;
      std::size_t n = 0;
      if (pa_stream_peek(stream_, &data, &n) < 0) return {CaptureWait::Kind::read_error, {}, conn_->error()};
      if (n == 0) break;
      const std::size_t count = n / 4;  // a trailing part of a sample is dropped
      if (!data) {
        out.samples.insert(out.samples.end(), count, 0.0f);  // a hole in the record: silence
      } else {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count; ++i) out.samples.push_back(float_le(bytes + 4 * i));
      }
      pa_stream_drop(stream_);
    }
    return out;
  }

 private:
  std::unique_ptr<Connection> conn_;
  std::uint32_t rate_;
  pa_stream* stream_ = nullptr;
};

}  // namespace

std::expected<AudioEndpointList, std::string> PulseAudioSystem::list_endpoints(AudioDirection direction) {
  Connection c;
  if (auto r = c.connect({}); !r) return std::unexpected(r.error());
  auto defaults = server_defaults(c, {});
  if (!defaults) return std::unexpected(defaults.error());
  AudioEndpointList list;
  if (direction == AudioDirection::render) {
    list.default_id = defaults->sink;
    auto sinks = list_sinks(c, {});
    if (!sinks) return std::unexpected(sinks.error());
    for (auto& s : *sinks) list.entries.push_back(AudioEndpoint{std::move(s.name), std::move(s.description)});
  } else {
    list.default_id = defaults->source;
    auto sources = list_input_sources(c, {});
    if (!sources) return std::unexpected(sources.error());
    for (auto& s : *sources) list.entries.push_back(AudioEndpoint{std::move(s.name), std::move(s.description)});
  }
  return list;
}

std::expected<std::unique_ptr<LoopbackCapture>, std::string> PulseAudioSystem::open_loopback(
    const std::optional<std::string>& id, std::stop_token stop) {
  auto c = std::make_unique<Connection>();
  if (auto r = c->connect(stop); !r) return std::unexpected(r.error());
  auto sinks = list_sinks(*c, stop);
  if (!sinks) return std::unexpected(sinks.error());
  // The sink is looked up among the listed ones by its exact name: the id is
  // never handed to the server as a name of its own.
  std::optional<std::string> wanted = id;
  if (!wanted) {
    auto defaults = server_defaults(*c, stop);
    if (!defaults) return std::unexpected(defaults.error());
    wanted = defaults->sink;
  }
  auto it = std::find_if(sinks->begin(), sinks->end(), [&](const SinkInfo& s) { return wanted && s.name == *wanted; });
  if (it == sinks->end()) {
    if (!id) return std::unexpected(std::string("No default render device"));
    return std::unexpected("the output device " + *id + " is gone");
  }
  if (it->monitor.empty()) return std::unexpected("the output device " + it->name + " has no monitor");
  auto capture = std::make_unique<PulseLoopback>(std::move(c), it->rate);
  if (auto r = capture->start(it->monitor, stop); !r) return std::unexpected(r.error());
  return capture;
}

std::shared_ptr<AudioSystem> make_system_audio() { return std::make_shared<PulseAudioSystem>(); }

}  // namespace ombrix::platform
