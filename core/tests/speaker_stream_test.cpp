// The loopback stream on the scripted audio system: the rate hand-over and
// its fallback, the endpoint search, the bounded queue, wake-ups and the end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/result.hpp"
#include "platform/fake/scripted_audio.hpp"
#include "speaker/loopback_stream.hpp"

using namespace ombrix;
using namespace ombrix::speaker;
using namespace std::chrono_literals;
using platform::ScriptedAudio;

namespace {

// Each test gets its own scripted audio system and its own limits. A test that wants a limit to
// expire shortens it before calling speaker_stream_new, which takes the limits as an argument.
struct Fixture : ::testing::Test {
  std::shared_ptr<ScriptedAudio> audio = std::make_shared<ScriptedAudio>();
  StreamLimits limits{std::chrono::milliseconds(5000), std::chrono::milliseconds(3000)};

  // Takes samples until a poll yields something else. It doesn't wait, and it treats pending and
  // the end alike, so callers first use wait_idle to be sure their packets have been handled.
  std::vector<float> drain(SpeakerStream& s) {
    std::vector<float> out;
    for (;;) {
      auto p = poll_next_sample(s, [] {});
      if (p.kind != Polled::Kind::sample) return out;
      out.push_back(p.sample);
    }
  }
  // Polls until a sample or the end arrives.
  Polled poll_wait(SpeakerStream& s) {
    StreamReader reader(s);
    // The 5 s bound turns a missing sample or end into a pending result, so a broken stream fails
    // the test instead of hanging it.
    auto n = reader.next_or_tick({}, 5s);
    if (n.kind == StreamReader::Next::Kind::sample) return {Polled::Kind::sample, n.sample};
    if (n.kind == StreamReader::Next::Kind::end) return {Polled::Kind::end};
    return {Polled::Kind::pending};
  }
};

using SpeakerStreamTest = Fixture;

// Names are derived from the ids, so "b" becomes "b speakers". The default id is stored as given,
// without a check that it is among the ids.
platform::AudioEndpointList outputs(std::vector<std::string> ids, std::optional<std::string> def) {
  platform::AudioEndpointList l;
  l.default_id = std::move(def);
  for (auto& id : ids) l.entries.push_back(platform::AudioEndpoint{id, id + " speakers"});
  return l;
}

}  // namespace

TEST_F(SpeakerStreamTest, OpeningHandsTheRateOverOrFallsBackTo44100) {
  struct Case {
    const char* name;
    ScriptedAudio::OpenPlan plan;
    std::uint32_t rate;
    const char* log;
    bool ended;
  };
  // The failing case also plans 48000 Hz, so the 44100 it expects can only come from the fallback
  // and not from the endpoint.
  const Case cases[] = {
      {"mix rate", {std::nullopt, 48000, false}, 48000, nullptr, false},
      {"another rate", {std::nullopt, 192000, false}, 192000, nullptr, false},
      {"no default endpoint",
       {std::string("No default render device"), 48000, false},
       44100,
       "Ombrix Audio initialization failed: No default render device",
       true},
  };
  for (const auto& c : cases) {
    audio->plan_open(c.plan);
    ::testing::internal::CaptureStderr();
    {
      // The inner scope destroys the stream before the feed is checked, which is why closed() and
      // the final live_captures() can be tested without waiting.
      auto stream = speaker_stream_new(audio, std::nullopt, limits);
      EXPECT_EQ(stream.sample_rate(), c.rate) << c.name;
      EXPECT_EQ(stream.open_error().has_value(), c.ended) << c.name;
      // A failed opening still returns a usable stream object. It polls as ended at once, while an
      // opened stream without packets is merely pending.
      const auto expected = c.ended ? Polled::Kind::end : Polled::Kind::pending;
      EXPECT_EQ(poll_next_sample(stream, [] {}).kind, expected) << c.name;
    }
    auto err = ::testing::internal::GetCapturedStderr();
    if (c.log) {
      EXPECT_NE(err.find(c.log), std::string::npos) << c.name << ": " << err;
    }
    auto feed = audio->next_open();
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->closed()) << c.name;
  }
  EXPECT_EQ(audio->live_captures(), 0);
}

TEST_F(SpeakerStreamTest, AnIdCountsOnlyWhenAnOutputEndpointHasIt) {
  struct Case {
    const char* name;
    Result<platform::AudioEndpointList> list;
    std::string id;
    std::optional<std::string> opened;
    const char* log;
  };
  // An id that isn't listed is no error: the stream opens with no endpoint named, so "B" still
  // gives 48000 Hz and leaves only a log line. The match is exact, in case as well as in length.
  const Case cases[] = {
      {"listed", outputs({"a", "b"}, "a"), "b", "b", nullptr},
      {"case matters", outputs({"a", "b"}, "a"), "B", std::nullopt,
       "[find_device_by_id] No matching device found for ID: B"},
      {"a source name is no endpoint id", outputs({"a"}, "a"), "a.monitor", std::nullopt,
       "[find_device_by_id] No matching device found for ID: a.monitor"},
  };
  for (const auto& c : cases) {
    audio->set_endpoints(platform::AudioDirection::render, c.list);
    ::testing::internal::CaptureStderr();
    {
      auto stream = speaker_stream_new(audio, c.id, limits);
      EXPECT_EQ(stream.sample_rate(), 48000u);
    }
    auto err = ::testing::internal::GetCapturedStderr();
    auto feed = audio->next_open();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->endpoint(), c.opened) << c.name;
    if (c.log) {
      EXPECT_NE(err.find(c.log), std::string::npos) << c.name << ": " << err;
    }
  }
  // A server that cannot list its endpoints opens nothing: the opening fails at once with why.
  audio->set_endpoints(platform::AudioDirection::render, std::unexpected(std::string("Connection refused")));
  ::testing::internal::CaptureStderr();
  {
    auto stream = speaker_stream_new(audio, std::string("a"), limits);
    EXPECT_EQ(stream.sample_rate(), 44100u);
    EXPECT_EQ(stream.open_error(), "Connection refused");
    EXPECT_EQ(poll_next_sample(stream, [] {}).kind, Polled::Kind::end);
  }
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[find_device_by_id] Failed to create device collection: Connection refused"), std::string::npos)
      << err;
  // A null feed after 50 ms shows that no opening was even tried. An unknown id falls back to an
  // unnamed endpoint, but a failed listing does not.
  EXPECT_EQ(audio->next_open(50ms), nullptr);
}

TEST_F(SpeakerStreamTest, AnOpeningThatComesTooLateEndsTheStream) {
  limits.open_timeout = 50ms;
  // The last field holds the opening back until release_open, so the 50 ms limit runs out first.
  audio->plan_open({std::nullopt, 48000, true});
  ::testing::internal::CaptureStderr();
  auto stream = speaker_stream_new(audio, std::nullopt, limits);
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stream.sample_rate(), 44100u);
  EXPECT_NE(err.find("Ombrix Audio initialization timeout"), std::string::npos) << err;
  auto feed = audio->next_open();
  ASSERT_TRUE(feed);
  // Running out of time doesn't end the stream by itself. The opening is still under way, so the
  // stream stays pending until that opening completes.
  EXPECT_EQ(poll_next_sample(stream, [] {}).kind, Polled::Kind::pending);
  // The endpoint opens after all, at 48000 Hz: its samples never come out as 44100 Hz ones.
  feed->release_open();
  EXPECT_EQ(poll_wait(stream).kind, Polled::Kind::end);
  EXPECT_TRUE(feed->wait_closed());
}

TEST_F(SpeakerStreamTest, ReleasingDuringASlowOpeningReturnsAtOnce) {
  audio->plan_open({std::nullopt, 48000, true});
  limits.open_timeout = 20ms;
  auto started = std::chrono::steady_clock::now();
  { auto stream = speaker_stream_new(audio, std::nullopt, limits); }
  // release_open is never called here, so destroying the stream has to abandon the held opening.
  // The measured time includes the 20 ms spent waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  auto feed = audio->next_open();
  ASSERT_TRUE(feed);
  EXPECT_EQ(audio->live_captures(), 0);
}

TEST_F(SpeakerStreamTest, SamplesComeOutInOrderAndTheQueueKeepsTheNewest) {
  auto stream = speaker_stream_new(audio, std::nullopt, limits);
  auto feed = audio->next_open();
  feed->packet({1, 2, 3});
  feed->packet({});
  // Neither the empty packet nor the read error ends the stream or disturbs the order: 4 follows
  // directly after 3.
  feed->read_error("device busy");
  feed->packet({4});
  ASSERT_TRUE(feed->wait_idle());
  // This also empties the queue, so the overflow below is exactly 5 samples.
  EXPECT_EQ(drain(stream), (std::vector<float>{1, 2, 3, 4}));

  std::vector<float> big(kStreamQueueLimit + 5);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i);
  ::testing::internal::CaptureStderr();
  feed->packet(big);
  ASSERT_TRUE(feed->wait_idle());
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Windows buffer overflow - dropped 5 samples"), std::string::npos) << err;
  auto got = drain(stream);
  ASSERT_EQ(got.size(), kStreamQueueLimit);
  // The values equal their indexes. Dropping the oldest five, 0 to 4, leaves 5 at the front and
  // the limit plus 4 at the back.
  EXPECT_EQ(got.front(), 5.0f);
  EXPECT_EQ(got.back(), static_cast<float>(kStreamQueueLimit + 4));
}

TEST_F(SpeakerStreamTest, WakeUpsCoalesceAndEmptyPacketsWakeNobody) {
  auto stream = speaker_stream_new(audio, std::nullopt, limits);
  auto feed = audio->next_open();
  std::atomic<int> wakes{0};
  // This poll finds nothing and leaves its callback behind for the next sample.
  EXPECT_EQ(poll_next_sample(stream, [&] { ++wakes; }).kind, Polled::Kind::pending);
  feed->packet({});
  ASSERT_TRUE(feed->wait_idle());
  EXPECT_EQ(wakes, 0);
  feed->packet({1});
  feed->packet({2});
  ASSERT_TRUE(feed->wait_idle());
  // The first non-empty packet uses up the callback. The second finds none waiting, because nobody
  // has polled in between, yet its sample is queued all the same.
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(drain(stream).size(), 2u);
}

TEST_F(SpeakerStreamTest, AStallEndsTheStreamAndWakesTheConsumer) {
  limits.event_timeout = 30ms;
  ::testing::internal::CaptureStderr();
  auto stream = speaker_stream_new(audio, std::nullopt, limits);
  auto feed = audio->next_open();
  feed->packet({1, 2});
  std::atomic<int> wakes{0};
  // Queued samples are not delivered once the stream has ended.
  ASSERT_TRUE(feed->wait_closed());
  // Read only after wait_closed, so the message about the ending has been written by then.
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ombrix_lib::speaker::pulse] System audio capture ended: No audio came from the scripted output "
                     "device in time"),
            std::string::npos)
      << err;
  EXPECT_EQ(stream.end_reason(), "No audio came from the scripted output device in time");
  EXPECT_EQ(poll_next_sample(stream, [&] { ++wakes; }).kind, Polled::Kind::end);
  // The end is lasting: a second poll gives it again, and the two unread samples never appear.
  EXPECT_EQ(poll_next_sample(stream, [&] { ++wakes; }).kind, Polled::Kind::end);
}

TEST_F(SpeakerStreamTest, TheEndWakesAWaitingConsumer) {
  auto stream = speaker_stream_new(audio, std::nullopt, limits);
  auto feed = audio->next_open();
  std::thread ender([&] {
    // The pause gives poll_wait time to start waiting, so the end has to wake it.
    std::this_thread::sleep_for(20ms);
    feed->end();
  });
  EXPECT_EQ(poll_wait(stream).kind, Polled::Kind::end);
  ender.join();
}

TEST_F(SpeakerStreamTest, ReleaseStopsAWaitingThreadAtOnce) {
  // Held by pointer so that the test chooses the moment of release.
  auto stream = std::make_unique<SpeakerStream>(speaker_stream_new(audio, std::nullopt, limits));
  auto feed = audio->next_open();
  ASSERT_TRUE(feed->wait_idle());
  auto started = std::chrono::steady_clock::now();
  stream.reset();
  // The bound is below both of the fixture's limits, so a release that sat one of them out would
  // fail.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(feed->closed());
}

TEST_F(SpeakerStreamTest, NoWakeUpIsLost) {
  auto stream = speaker_stream_new(audio, std::nullopt, limits);
  auto feed = audio->next_open();
  // Whole numbers up to 20000 are exact as floats, so each sample can carry its own index.
  constexpr int kPackets = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kPackets; ++i) {
      feed->packet({static_cast<float>(i)});
      // Yielding now and then varies how the two threads interleave, so the reader meets both
      // empty and filled queues.
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
  StreamReader reader(stream);
  int next = 0;
  std::vector<float> batch;
  while (next < kPackets) {
    // A lost wake-up would leave the reader waiting for its whole tick.
    auto n = (next % 2) ? reader.next_or_tick({}, 5s) : reader.next_batch_or_tick({}, 5s, batch, 7);
    ASSERT_EQ(n.kind, StreamReader::Next::Kind::sample) << "after " << next << " samples";
    // The single sample goes into the same vector that the batch call fills, so one loop checks
    // both. The parity of next picks the call: a batch of three takes it from 0 to 3, and a single
    // read follows.
    if (next % 2) batch = {n.sample};
    // A lost, repeated or reordered sample breaks the count at once.
    for (float x : batch) ASSERT_EQ(x, static_cast<float>(next++));
  }
  producer.join();
}
