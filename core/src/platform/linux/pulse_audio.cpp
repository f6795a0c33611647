/*
 * Lists audio endpoints and records what an output device plays, through the monitor source of its
 * PulseAudio sink. Each listing or opening makes a Connection that owns a main loop and a context;
 * libpulse's callbacks run while run_until turns that loop, so they share state with the waiting
 * code without locks. open_loopback connects, picks a sink and gives the connection to a
 * PulseLoopback, whose start must succeed before next is called. next waits for audio, a changed
 * default sink or a stop. One deadline bounds all the steps of a query or an opening together.
 */
#include "platform/linux/pulse_audio.hpp"

#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

#include "base/handle.hpp"
#include "base/result.hpp"

namespace ombrix::platform {
namespace {

using Clock = std::chrono::steady_clock;
// Everything one endpoint query does, from connecting to its last answer.
constexpr auto kQueryLimit = std::chrono::seconds(3);
// Everything an opening does; the stream's opener waits a little longer.
constexpr auto kOpenLimit = std::chrono::seconds(4);
constexpr pa_usec_t kFragmentUsec = 20000;

std::string pa_text(int err) { return pa_strerror(err); }

const std::string kNoAnswer = "The sound server (PulseAudio) is not answering";
std::string unreachable(const std::string& why) { return "Cannot reach the sound server (PulseAudio): " + why; }
std::string connection_lost(const std::string& why) {
  return "Lost the connection to the sound server (PulseAudio): " + why;
}

struct SinkInfo {
  std::string name;
  std::optional<std::string> description;
  std::uint32_t rate = 0;
  // Empty when the server names no monitor; such a sink is still listed, but open_record refuses
  // it.
  std::string monitor;
};

struct SourceInfo {
  std::string name;
  std::optional<std::string> description;
};

// ---- owners of what libpulse hands us ----------------------------------------

void disconnect_context(pa_context* c) {
  // The unref gives up only our own reference; the explicit disconnect ends the session even if
  // libpulse still holds one.
  pa_context_disconnect(c);
  pa_context_unref(c);
}
void disconnect_stream(pa_stream* s) {
  // The context keeps its own reference to a connected stream, so an unref alone would leave it
  // recording.
  pa_stream_disconnect(s);
  pa_stream_unref(s);
}
void free_io_event(pa_mainloop_api* api, pa_io_event* e) { api->io_free(e); }

using MainloopHandle = Handle<pa_mainloop, pa_mainloop_free>;
using ContextHandle = Handle<pa_context, disconnect_context>;
using IoEventHandle = BoundHandle<pa_io_event, free_io_event, pa_mainloop_api>;
using OperationHandle = Handle<pa_operation, pa_operation_unref>;
using StreamHandle = Handle<pa_stream, disconnect_stream>;

// One main loop with one context, on the thread that made it. A stop request
// from another thread interrupts any wait through an eventfd in the loop.
class Connection {
 public:
  // `done` says only that the condition holds, not that the work succeeded: callers waiting for a
  // state must look at which state it was.
  enum class Run { done, timeout, stopped, failed };

  // The descriptor is nonblocking because the wake callback reads until nothing is left, which
  // would otherwise hang the loop. A failure of either call is kept until connect reports it.
  Connection() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), loop_(pa_mainloop_new()) {}

  // Connects by `deadline`; a failure is a text for a person.
  Result<> connect(std::stop_token stop, Clock::time_point deadline) {
    if (!loop_ || !wake_fd_) return std::unexpected(unreachable("cannot create a main loop"));
    pa_mainloop_api* api = pa_mainloop_get_api(loop_.get());
    // The callback only empties the eventfd. Its becoming readable is what ends the poll, and
    // run_until then asks the stop token itself. Left unread, it would stay readable and every
    // later poll would return at once.
    wake_event_ = IoEventHandle(api->io_new(
                                    api, wake_fd_.get(), PA_IO_EVENT_INPUT,
                                    +[](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
                                      std::uint64_t n;
                                      while (::read(fd, &n, sizeof n) > 0) {}
                                    },
                                    nullptr),
                                {api});
    ctx_.reset(pa_context_new(api, "Ombrix"));
    if (!ctx_) return std::unexpected(unreachable("cannot create a context"));
    // A null server name leaves the choice of server to libpulse's own settings. A negative result
    // is an immediate failure; otherwise the connecting goes on inside the loop, and the wait
    // below sees how it ends.
    if (pa_context_connect(ctx_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return std::unexpected(unreachable(error()));
    // A context that failed counts as settled too. run_until tests this condition before the
    // context's health, so a refused connection comes back as Run::done and the state has to be
    // read once more.
    auto ready = [&] {
      auto s = pa_context_get_state(ctx_.get());
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    switch (run_until(ready, deadline, stop)) {
      case Run::done:
        if (pa_context_get_state(ctx_.get()) == PA_CONTEXT_READY) return {};
        return std::unexpected(unreachable(error()));
      case Run::timeout:
        return std::unexpected(kNoAnswer);
      case Run::stopped:
        return std::unexpected(std::string("stopped"));
      case Run::failed:
        return std::unexpected(unreachable(error()));
    }
    return std::unexpected(unreachable(error()));
  }

  bool context_good() const { return ctx_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_.get())); }
  pa_context* context() const { return ctx_.get(); }
  std::string error() const {
    return ctx_ ? pa_text(pa_context_errno(ctx_.get())) : std::string("no PulseAudio connection");
  }

  // Runs the loop until `done()`, the deadline, a stop request or a broken loop.
  Run run_until(const std::function<bool()>& done, Clock::time_point deadline, std::stop_token stop) {
    // Runs on the thread that requests the stop, or right here if the stop came earlier. The
    // eventfd keeps the write, so a request that falls between the check below and the poll still
    // wakes that poll. The destructor waits for a callback in progress, so none outlives this
    // call.
    std::stop_callback wake(stop, [fd = wake_fd_.get()] {
      std::uint64_t one = 1;
      [[maybe_unused]] auto r = ::write(fd, &one, sizeof one);
    });
    // The order decides ties: a condition already met wins over a stop, a stop over a broken
    // context, and that over the deadline. An answer that arrived in the last turn of the loop is
    // therefore not thrown away.
    for (;;) {
      if (done()) return Run::done;
      if (stop.stop_requested()) return Run::stopped;
      if (ctx_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_.get()))) return Run::failed;
      const auto now = Clock::now();
      if (now >= deadline) return Run::timeout;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
      // The loop takes microseconds as an int: 3 s left gives 3000000, and longer waits are cut to
      // 1000 s, after which the loop simply goes round again. The value cannot be negative, since
      // the deadline is still ahead; a negative one would mean waiting without limit.
      const int timeout = static_cast<int>(std::min<long long>(left, 1'000'000'000));
      pa_mainloop* loop = loop_.get();
      if (pa_mainloop_prepare(loop, timeout) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
        return Run::failed;
    }
  }

  // Runs one introspection operation to its end, by `deadline`.
  Result<> await(OperationHandle op, const bool& finished, std::stop_token stop, Clock::time_point deadline) {
    // A null operation means that the request could not even be sent.
    if (!op) return std::unexpected(connection_lost(error()));
    // `finished` has to be a reference to the caller's flag: the operation's callback sets it
    // during the wait, and a copy would never change.
    auto result = run_until([&] { return finished; }, deadline, stop);
    // After a cancel libpulse no longer calls the callback. That matters because its user data is
    // a job on the caller's stack, which is gone once the error has been returned.
    if (result != Run::done) pa_operation_cancel(op.get());
    switch (result) {
      case Run::done:
        return {};
      case Run::timeout:
        return std::unexpected(kNoAnswer);
      case Run::stopped:
        return std::unexpected(std::string("stopped"));
      case Run::failed:
        return std::unexpected(connection_lost(error()));
    }
    return {};
  }

 private:
  // Freed in the reverse order: the context, the wake event, the loop, the descriptor.
  FdHandle wake_fd_;
  MainloopHandle loop_;
  IoEventHandle wake_event_;
  ContextHandle ctx_;
};

// A name is absent when the server reports none or an empty one.
struct ServerDefaults {
  std::optional<std::string> sink, source;
};

Result<ServerDefaults> server_defaults(Connection& c, std::stop_token stop, Clock::time_point deadline) {
  struct Job {
    ServerDefaults out;
    bool finished = false;
  } job;
  OperationHandle op(pa_context_get_server_info(
      c.context(),
      +[](pa_context*, const pa_server_info* i, void* u) {
        // The info is valid only during this call, so the names are copied. A null info leaves
        // both unset yet still finishes the job: a missing default is no error here, and find_sink
        // reports it if it needs one.
        auto* j = static_cast<Job*>(u);
        if (i && i->default_sink_name && *i->default_sink_name) j->out.sink = i->default_sink_name;
        if (i && i->default_source_name && *i->default_source_name) j->out.source = i->default_source_name;
        j->finished = true;
      },
      &job));
  if (auto r = c.await(std::move(op), job.finished, stop, deadline); !r) return std::unexpected(r.error());
  return job.out;
}

Result<std::vector<SinkInfo>> list_sinks(Connection& c, std::stop_token stop, Clock::time_point deadline) {
  struct Job {
    std::vector<SinkInfo> out;
    bool finished = false;
    bool failed = false;
  } job;
  OperationHandle op(pa_context_get_sink_info_list(
      c.context(),
      +[](pa_context*, const pa_sink_info* i, int eol, void* u) {
        // Called once for each sink with eol 0, then a last time without one: eol is positive at
        // the end of the list and negative on failure. Setting `finished` on either keeps await
        // from running into its deadline.
        auto* j = static_cast<Job*>(u);
        if (eol != 0) {
          j->failed = eol < 0;
          j->finished = true;
          return;
        }
        // The name serves as the endpoint's id, so an entry without one could not be opened later
        // and is left out.
        if (!i || !i->name) return;
        SinkInfo s;
        s.name = i->name;
        if (i->description) s.description = i->description;
        s.rate = i->sample_spec.rate;
        if (i->monitor_source_name) s.monitor = i->monitor_source_name;
        j->out.push_back(std::move(s));
      },
      &job));
  if (auto r = c.await(std::move(op), job.finished, stop, deadline); !r) return std::unexpected(r.error());
  // await succeeds as soon as the last callback came, even one that reported a failure; without
  // this check a broken listing would pass for a complete one.
  if (job.failed) return std::unexpected(connection_lost(c.error()));
  return job.out;
}

Result<std::vector<SourceInfo>> list_input_sources(Connection& c, std::stop_token stop, Clock::time_point deadline) {
  struct Job {
    std::vector<SourceInfo> out;
    bool finished = false;
    bool failed = false;
  } job;
  OperationHandle op(pa_context_get_source_info_list(
      c.context(),
      +[](pa_context*, const pa_source_info* i, int eol, void* u) {
        // Follows the same protocol as list_sinks: entries with eol 0, then one closing call whose
        // sign tells the end from a failure.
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
      &job));
  if (auto r = c.await(std::move(op), job.finished, stop, deadline); !r) return std::unexpected(r.error());
  if (job.failed) return std::unexpected(connection_lost(c.error()));
  return job.out;
}

// Puts the bytes together by value, so the result does not depend on the machine's byte order or
// on alignment. The bytes 00 00 80 3f become 0x3f800000, which is 1.0f.
float float_le(const unsigned char* p) {
  const std::uint32_t bits =
      std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  return std::bit_cast<float>(bits);
}

std::string shown_name(const SinkInfo& sink) { return sink.description.value_or(sink.name); }

// A record stream at `rate` on `sink`'s monitor, connected by `deadline`.
Result<StreamHandle> open_record(Connection& c, const SinkInfo& sink, std::uint32_t rate, std::stop_token stop,
                                 Clock::time_point deadline) {
  if (sink.monitor.empty()) return std::unexpected("The output device \"" + shown_name(sink) + "\" has no monitor");
  // One channel of little-endian floats, whatever the sink itself uses: the server converts.
  // read_packet counts on this format, with four bytes to a sample and float_le to decode them.
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, 1};
  if (!pa_sample_spec_valid(&spec)) return std::unexpected("unsupported sample rate " + std::to_string(rate));
  // Owned from here on, so each failing return below also disconnects the stream.
  StreamHandle out(pa_stream_new(c.context(), "Ombrix loopback", &spec, nullptr));
  if (!out) return std::unexpected(connection_lost(c.error()));
  pa_buffer_attr attr;
  // All bits set is (uint32_t)-1 in every field, which asks the server for its default.
  std::memset(&attr, 0xff, sizeof attr);
  // Sets how much audio the server sends at a time. At 48000 Hz, 20 ms are 960 samples of 4 bytes,
  // so 3840 bytes.
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
  // Never moved elsewhere (say, to a microphone) when the sink goes away: the
  // stream fails instead, and the capture decides where it goes on.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  const auto failed = [&] { return "Cannot record the output device \"" + shown_name(sink) + "\": " + c.error(); };
  if (pa_stream_connect_record(out.get(), sink.monitor.c_str(), &attr, flags) < 0) return std::unexpected(failed());
  // As in connect, a stream that failed counts as settled, so Run::done still needs the check for
  // READY.
  auto settled = [&] {
    auto st = pa_stream_get_state(out.get());
    return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
  };
  switch (c.run_until(settled, deadline, stop)) {
    case Connection::Run::done:
      if (pa_stream_get_state(out.get()) == PA_STREAM_READY) return out;
      return std::unexpected(failed());
    case Connection::Run::timeout:
      return std::unexpected(kNoAnswer);
    case Connection::Run::stopped:
      return std::unexpected(std::string("stopped"));
    case Connection::Run::failed:
      return std::unexpected(connection_lost(c.error()));
  }
  return std::unexpected(failed());
}

// The sink `wanted` names among the listed ones (by its exact name: an id is
// never handed to the server as a name of its own); none: the default sink.
Result<SinkInfo> find_sink(Connection& c, const std::optional<std::string>& wanted, std::stop_token stop,
                           Clock::time_point deadline) {
  // The listing comes first in both cases, because the default is known only by name while the
  // caller needs the sink's monitor and rate as well.
  auto sinks = list_sinks(c, stop, deadline);
  if (!sinks) return std::unexpected(sinks.error());
  std::optional<std::string> name = wanted;
  if (!name) {
    auto defaults = server_defaults(c, stop, deadline);
    if (!defaults) return std::unexpected(defaults.error());
    name = defaults->sink;
  }
  // `name` may still be empty here, when the server has no default sink; then nothing matches and
  // the first error below is returned.
  auto it = std::find_if(sinks->begin(), sinks->end(), [&](const SinkInfo& s) { return name && s.name == *name; });
  if (it == sinks->end()) {
    if (!wanted) return std::unexpected(std::string("No default render device"));
    return std::unexpected("The output device \"" + *wanted + "\" is not available");
  }
  return std::move(*it);
}

// The record stream on a sink's monitor source. Following the default, it
// watches the server's default sink and moves to each new one.
class PulseLoopback final : public LoopbackCapture {
 public:
  // Opens nothing yet: record_ stays empty until start, and next must not run before that.
  PulseLoopback(std::unique_ptr<Connection> c, std::uint32_t rate, SinkInfo sink, bool follow_default)
      : conn_(std::move(c)), rate_(rate), sink_(std::move(sink)), follow_default_(follow_default) {}
  ~PulseLoopback() override {
    // The stream ends while its context is still alive. The subscription callback holds this
    // object's address, so it is taken off before the object goes.
    record_.reset();
    if (follow_default_ && conn_->context()) pa_context_set_subscribe_callback(conn_->context(), nullptr, nullptr);
  }

  Result<> start(std::stop_token stop, Clock::time_point deadline) {
    // The stream is opened before the subscription is made, so a failed opening leaves no callback
    // behind.
    auto opened = open_record(*conn_, sink_, rate_, stop, deadline);
    if (!opened) return std::unexpected(opened.error());
    record_ = std::move(*opened);
    if (follow_default_) {
      pa_context_set_subscribe_callback(
          conn_->context(),
          +[](pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
            // The value carries both the kind of object and what happened to it; the mask keeps
            // the kind. The callback only sets a flag, because moving the stream from here would
            // turn the loop from inside its own dispatch.
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
              static_cast<PulseLoopback*>(self)->server_changed_ = true;
          },
          this);
      // Not awaited: the server's changes come in through the callback.
      const OperationHandle subscribing(
          pa_context_subscribe(conn_->context(), PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
    }
    return {};
  }

  std::uint32_t rate() const override { return rate_; }

  CaptureWait next(std::chrono::milliseconds timeout, std::stop_token stop) override {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      auto ready = [&] {
        // (size_t)-1, a failed stream, counts as readable: the check below ends it.
        return server_changed_ || pa_stream_get_state(record_.get()) != PA_STREAM_READY ||
               pa_stream_readable_size(record_.get()) > 0;
      };
      switch (conn_->run_until(ready, deadline, stop)) {
        case Connection::Run::done:
          break;
        case Connection::Run::stopped:
          return {CaptureWait::Kind::stopped};
        case Connection::Run::timeout:
          return ended("No audio came from the output device \"" + shown_name(sink_) + "\" for " +
                       std::to_string(timeout.count()) + " ms: the sound server (PulseAudio) stopped sending it");
        case Connection::Run::failed:
          return ended(connection_lost(conn_->error()));
      }
      if (server_changed_) {
        // Cleared before follow, which turns the loop itself: a further change that arrives
        // meanwhile sets the flag again and is handled on the next round.
        server_changed_ = false;
        // A new default sink takes over; the wait for audio starts afresh after the move.
        if (follow(stop)) deadline = std::max(deadline, Clock::now() + timeout);
        continue;
      }
      if (pa_stream_get_state(record_.get()) != PA_STREAM_READY ||
          pa_stream_readable_size(record_.get()) == static_cast<std::size_t>(-1)) {
        // A lost connection takes its streams down with it, so it is ruled out before the device
        // is blamed.
        if (!conn_->context_good()) return ended(connection_lost(conn_->error()));
        const std::string gone = "The output device \"" + shown_name(sink_) + "\" was disconnected";
        // The default one went away: the one the server chose in its place takes over.
        if (follow_default_ && follow(stop)) {
          deadline = Clock::now() + timeout;
          continue;
        }
        return ended(gone);
      }
      return read_packet();
    }
  }

 private:
  static CaptureWait ended(std::string why) { return {CaptureWait::Kind::ended, {}, std::move(why)}; }

  // Moves to the server's default sink when it is another one; true when a
  // stream records now.
  bool follow(std::stop_token stop) {
    // Taken before any waiting. It is also the answer whenever no new stream comes about, so a
    // failed lookup or opening leaves a working recording in place.
    const bool alive = pa_stream_get_state(record_.get()) == PA_STREAM_READY;
    // The move has a time limit of its own, apart from the caller's timeout, so next can take
    // longer than that timeout when the default changes.
    const auto deadline = Clock::now() + kQueryLimit;
    auto sink = find_sink(*conn_, std::nullopt, stop, deadline);
    // The same sink is a reason to stay only while the stream is alive; a dead stream is opened
    // again even on the sink it had.
    if (!sink || (alive && sink->name == sink_.name)) return alive;
    // Keeps the rate of the first sink, not the new one's: rate() has to stay true for the
    // capture's whole life, and the server resamples.
    auto opened = open_record(*conn_, *sink, rate_, stop, deadline);
    if (!opened) return alive;
    // The old stream is replaced only now that the new one is ready, and sink_ changes with it so
    // that later messages name the right device.
    record_ = std::move(*opened);
    sink_ = std::move(*sink);
    return true;
  }

  CaptureWait read_packet() {
    // Gathers every fragment that is waiting into one packet. An error on the way gives up the
    // samples gathered so far, and the packet is empty if the first peek finds nothing.
    CaptureWait out{CaptureWait::Kind::packet};
    for (;;) {
      const std::size_t size = pa_stream_readable_size(record_.get());
      if (size == 0 || size == static_cast<std::size_t>(-1)) break;
      const void* data = nullptr;
      std::size_t n = 0;
      if (pa_stream_peek(record_.get(), &data, &n) < 0) return {CaptureWait::Kind::read_error, {}, conn_->error()};
      // No bytes means that the buffer is empty, so there is no fragment to drop.
      if (n == 0) break;
      // 3840 bytes give 960 samples, and so do 3842.
      const std::size_t count = n / 4;  // a trailing part of a sample is dropped
      if (!data) {
        // Null data with a length marks a gap; filling it with zeros keeps the later samples at
        // their place in time.
        out.samples.insert(out.samples.end(), count, 0.0f);  // a hole in the record: silence
      } else {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count; ++i) out.samples.push_back(float_le(bytes + 4 * i));
      }
      // Peek returns the same fragment until it is dropped, a gap included. `data` is no longer
      // valid afterwards, which is why the samples are copied first.
      pa_stream_drop(record_.get());
    }
    return out;
  }

  std::unique_ptr<Connection> conn_;
  std::uint32_t rate_;
  SinkInfo sink_;
  bool follow_default_;
  StreamHandle record_;
  bool server_changed_ = false;  // set by the subscription, on this thread's loop
};

}  // namespace

Result<AudioEndpointList> PulseAudioSystem::list_endpoints(AudioDirection direction) {
  const auto deadline = Clock::now() + kQueryLimit;
  Connection c;
  // An empty stop token never asks for a stop, so a listing is bounded by its deadline alone.
  if (auto r = c.connect({}, deadline); !r) return std::unexpected(r.error());
  auto defaults = server_defaults(c, {}, deadline);
  if (!defaults) return std::unexpected(defaults.error());
  AudioEndpointList list;
  if (direction == AudioDirection::render) {
    list.default_id = defaults->sink;
    auto sinks = list_sinks(c, {}, deadline);
    if (!sinks) return std::unexpected(sinks.error());
    for (auto& s : *sinks) list.entries.push_back(AudioEndpoint{std::move(s.name), std::move(s.description)});
  } else {
    // The default source can be a sink's monitor, which list_input_sources leaves out, so
    // default_id need not be among the entries.
    list.default_id = defaults->source;
    auto sources = list_input_sources(c, {}, deadline);
    if (!sources) return std::unexpected(sources.error());
    for (auto& s : *sources) list.entries.push_back(AudioEndpoint{std::move(s.name), std::move(s.description)});
  }
  return list;
}

Result<std::unique_ptr<LoopbackCapture>> PulseAudioSystem::open_loopback(const std::optional<std::string>& id,
                                                                         std::stop_token stop) {
  const auto deadline = Clock::now() + kOpenLimit;
  auto c = std::make_unique<Connection>();
  if (auto r = c->connect(stop, deadline); !r) return std::unexpected(r.error());
  auto sink = find_sink(*c, id, stop, deadline);
  if (!sink) return std::unexpected(sink.error());
  // The sink's own rate becomes the capture's rate, also after a move to another sink.
  const std::uint32_t rate = sink->rate;
  // Only an opening without an id follows the default. With an id the capture stays on that device
  // and ends when it goes away.
  auto capture = std::make_unique<PulseLoopback>(std::move(c), rate, std::move(*sink), !id.has_value());
  if (auto r = capture->start(stop, deadline); !r) return std::unexpected(r.error());
  return capture;
}

std::shared_ptr<AudioSystem> make_system_audio() { return std::make_shared<PulseAudioSystem>(); }

}  // namespace ombrix::platform
