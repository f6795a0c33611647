// Model downloads against a real HTTPS server on 127.0.0.1 whose certificate
// is made for the test run and trusted by the download alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "base/result.hpp"
#include "framework/app_dirs.hpp"
#include "support/headless_app.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scratch_dir.hpp"
#include "support/synthetic_whisper.hpp"
#include "support/test_certificate.hpp"
#include "whisper/download.hpp"
#include "whisper/whisper_state.hpp"

namespace {

using namespace ombrix;
using namespace ombrix::whisper;
namespace fs = std::filesystem;
using test::Gate;
using test::HttpRequest;
using test::HttpResponder;
using test::LoopbackHttpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The alphabet repeated to n bytes, so a body is the same on each run: body_of(60) runs through
// the letters twice and ends at 'h', since 59 % 26 is 7. It does not start like a model file, so
// at the full size it still fails the model-file check.
std::string body_of(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A real model file (the synthetic one of the tests, a few megabytes).
const std::string& model_bytes() {
  // Read once, on first use, and kept until the process ends, so responders on server threads may
  // hold references or string views into it after the calling statement is over.
  static const std::string bytes = contents(test::synthetic_whisper_model());
  return bytes;
}

// Each test starts a local server, calls download() and then looks at the answer, the recorded
// events and the two paths in the scratch directory. The event callback ties these together: it
// runs the test's on_event hook first and records the event afterwards, both under the mutex,
// which lets a test act at an exact point of a transfer.
class WhisperDownload : public ::testing::Test {
 protected:
  // A catalogue entry of a test size, served by the test's server.
  SpeechModelInfo model(std::uint64_t size_bytes = model_bytes().size()) {
    // Only the size is changed in this copy; the id stays base.en, on which the file names and the
    // expected messages depend.
    SpeechModelInfo m = *find_model("base.en");
    m.size_bytes = size_bytes;
    return m;
  }
  fs::path target() const { return dir.path() / "ggml-base.en.bin"; }
  fs::path partial() const { return partial_path(dir.path(), "ggml-base.en.bin"); }

  Result<std::string> download(const std::string& url, SpeechModelInfo m, bool trusted = true) {
    // The job points at the fixture's cancelled flag, which is how a test's hook stops a transfer
    // that is already running.
    DownloadJob job{
        std::move(m), url, dir.path(), std::nullopt, &cancelled, {}, [this](const std::string& e, const Json& p) {
          // Held while on_event runs as well, so a hook must not call taken() or
          // progress_percents(): the mutex is not recursive and the thread would lock it twice.
          std::lock_guard lock(mutex);
          if (on_event) on_event(e, p);
          // Progress is stored as its bare JSON object and other events as name and payload. A
          // leading "{" is therefore enough to pick out progress entries later.
          events.push_back(e == "whisper-download-progress" ? p.dump() : e + " " + p.dump());
        }};
    // Without this the job knows nothing of the test certificate, and the server's HTTPS
    // connection cannot be verified.
    if (trusted) job.ca_file = cert.certificate();
    return download_model(job);
  }
  Result<std::string> download(const std::string& url) { return download(url, model()); }

  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    // Empties the list as it reads it, so each call returns just the events recorded since the one
    // before.
    return std::exchange(events, {});
  }
  std::vector<std::string> progress_percents() {
    std::vector<std::string> out;
    // Drains the whole list: the started and completed entries are dropped here and cannot be
    // checked afterwards.
    for (const auto& e : taken())
      if (e.starts_with("{")) out.push_back(std::to_string(Json::parse(e).at("progress").get<unsigned>()));
    return out;
  }

  test::TestCertificate cert;
  test::ScratchDir dir;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::vector<std::string> events;
  // Set it before the download starts, as it is read without a check for changes during the run.
  // It may capture locals of the test, since download() calls it before returning.
  std::function<void(const std::string&, const Json&)> on_event;
};

const std::string kStarted = "whisper-download-started \"base.en\"";

TEST_F(WhisperDownload, WritesTheFileAndRenamesItBeforeSayingSo) {
  const std::string& body = model_bytes();
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, body); }, cert.files());
  bool placed_when_completed = false;
  on_event = [&](const std::string& e, const Json&) {
    // Evaluated while the event is being delivered, not after download() has returned, so it fails
    // if the rename happens after the announcement even though the end result would look the same.
    if (e == "whisper-download-completed") placed_when_completed = contents(target()) == body && !fs::exists(partial());
  };
  EXPECT_EQ(download(server.url("/resolve/main/ggml-base.en.bin")), "Model 'base.en' downloaded successfully");
  EXPECT_TRUE(placed_when_completed);
  EXPECT_EQ(contents(target()), body);
  auto sent = taken();
  // Started, at least one progress report and completed; stopping here on fewer also keeps the
  // index size() - 2 below in range.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), kStarted);
  EXPECT_EQ(sent[sent.size() - 2],
            fmt::format(R"({{"model_id":"base.en","progress":100,"downloaded":{0},"total":{0}}})", body.size()));
  EXPECT_EQ(sent.back(), "whisper-download-completed \"base.en\"");
  EXPECT_THAT(server.requests().at(0).method, "GET");
}

// The model in 200 blocks, each ending just past a half percent and sent
// only after the last reached the file: every block whose whole percent is a
// multiple of 5 reports, 0 included.
TEST_F(WhisperDownload, ReportsProgressAtEveryBlockOnAMultipleOfFive) {
  // A narrow model, so that each block fits in one TLS record and reaches the download whole.
  const auto small = dir.path() / "narrow.bin";
  // The state width is set to 8 to shrink the tensors. The file is read into memory and removed
  // again, so the download's directory is empty when it starts.
  test::write_synthetic_whisper_model(small, {"--state", "8"});
  const std::string body = contents(small);
  fs::remove(small);
  // A TLS record carries at most 16384 bytes of data. With the quotient below 16000, even a block
  // rounded up is at most 16000 bytes.
  ASSERT_LT(body.size() / 200, 16000u);
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        out.write_raw(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", body.size()));
        std::uintmax_t sent = 0;
        for (std::uintmax_t b = 1; b <= 200; ++b) {
          // Division rounded up, so a block ends on or just past its half percent. For 1000001
          // bytes, block 2 ends at 10001, a whole percent of 1; rounded down it would end at
          // 10000, which is still 0. Block 200 ends exactly at the body's size.
          const std::uintmax_t i = (body.size() * b + 199) / 200;
          // A failed write means that the client has gone, so the remaining blocks are pointless.
          if (!out.write_raw(std::string_view(body).substr(sent, i - sent))) return;
          sent = i;
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          std::error_code ec;
          // Waiting for the file to grow keeps two blocks from being read as one, which would lose
          // a report. On an error file_size returns the largest value of its type, so the loop
          // also ends once the partial file has been renamed after the last block. The deadline
          // keeps a stuck download from hanging the server.
          while (fs::file_size(partial(), ec) < i && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      cert.files());
  EXPECT_EQ(download(server.url("/m"), model(body.size())), "Model 'base.en' downloaded successfully");
  // Block b stands at b / 2 whole percent. Block 1 gives the single 0, blocks 10 and 11 both give
  // 5, blocks 190 and 191 both give 95, and block 200 alone gives 100, which makes 40 reports.
  std::vector<std::string> expected = {"0"};
  for (int p = 5; p < 100; p += 5) expected.insert(expected.end(), {std::to_string(p), std::to_string(p)});
  expected.push_back("100");
  EXPECT_EQ(progress_percents(), expected);
}

// The catalogue's sizes are rounded down: a body without a length may run a
// little past its entry's size.
TEST_F(WhisperDownload, WithoutALengthTheCatalogueSizeIsTheTotal) {
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        // A chunked reply carries no Content-Length, so the catalogue entry is the one source of a
        // total.
        out.start_chunked(200);
        out.write_chunk(model_bytes());
        out.end_chunks();
      },
      cert.files());
  // About 95 percent of the real size. The full body is then 100 / 95 of the total, which is
  // reported as 105 percent, and it stays well under the limit of a quarter above the entry's
  // size.
  const std::uint64_t rounded = model_bytes().size() / 100 * 95;
  EXPECT_EQ(download(server.url("/m"), model(rounded)), "Model 'base.en' downloaded successfully");
  EXPECT_THAT(taken(),
              ::testing::Contains(fmt::format(R"({{"model_id":"base.en","progress":105,"downloaded":{},"total":{}}})",
                                              model_bytes().size(), rounded)));
  EXPECT_EQ(contents(target()), model_bytes());
}

// What arrives is kept only when it is the whole model: the length the reply
// announced (or at least the catalogue size when it announces none), a body
// no longer than the catalogue size and a quarter, and a file that passes the
// model-file check. Anything else leaves no file, says why and ends the
// download's toast.
TEST_F(WhisperDownload, KeepsOnlyTheWholeModel) {
  const std::string& good = model_bytes();
  const std::size_t n = good.size();
  // The integer form of size and a quarter: an entry of 1000 bytes would allow 1250.
  const std::uint64_t most = n + n / 4;
  // With neither a length nor chunks, the body ends where the connection closes, so the client
  // cannot tell a cut body from a complete one by the protocol alone.
  auto no_length = [](std::string body) {
    return [body](HttpResponder& out) { out.write_raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body); };
  };
  // Writes until the client goes away; counts what it wrote.
  std::atomic<std::uint64_t> endless_written{0};
  auto endless = [&](bool chunked) {
    // The flag is captured by value because this inner function outlives the call that made it; a
    // reference to the parameter would dangle. The counter is captured by reference and is
    // declared outside, so it lives through all the cases.
    return [&, chunked](HttpResponder& out) {
      const std::string block(64 * 1024, 'z');
      if (chunked)
        out.start_chunked(200);
      else
        out.write_raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      // Ends in two ways: the server is asked to stop, or a write fails because the client closed
      // the connection.
      while (!out.stop_token().stop_requested() && (chunked ? out.write_chunk(block) : out.write_raw(block)))
        endless_written += block.size();
    };
  };
  const std::string refused = "Download failed for 'base.en': ";
  // The same bytes can be refused for different reasons. A thousand bytes with a matching
  // announced length pass the length check and fail as a model, while without a length they
  // already fall short of the catalogue size. One byte too many is within the limit, so only the
  // model check finds it.
  const struct {
    const char* what;
    std::function<void(HttpResponder&)> respond;
    std::string answer;
  } cases[] = {
      {"no length, closed at half", no_length(good.substr(0, n / 2)),
       fmt::format("{}received {} bytes, expected at least {}", refused, n / 2, n)},
      {"1000 bytes announced", [&](HttpResponder& out) { out.respond(200, {}, good.substr(0, 1000)); },
       refused + "the file is not a whisper model: the file ends inside the mel filters"},
      {"1000 bytes, no length", no_length(good.substr(0, 1000)),
       fmt::format("{}received 1000 bytes, expected at least {}", refused, n)},
      {"full-size junk announced", [&](HttpResponder& out) { out.respond(200, {}, body_of(n)); },
       refused + "the file is not a whisper model: not a ggml model file"},
      {"full-size junk, no length", no_length(body_of(n)),
       refused + "the file is not a whisper model: not a ggml model file"},
      {"the model cut by one byte, no length", no_length(good.substr(0, n - 1)),
       fmt::format("{}received {} bytes, expected at least {}", refused, n - 1, n)},
      {"the model and one byte more", no_length(good + "x"),
       refused + "the file is not a whisper model: the file ends inside the tensors"},
      {"more than the most announced",
       [&](HttpResponder& out) {
         // Announces one byte over the limit but sends just the good model, so the expected
         // message can come only from the announced length and not from counting what arrived.
         out.write_raw(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", most + 1) + good);
       },
       fmt::format("{}the server announced {} bytes, more than the {} expected", refused, most + 1, most)},
      {"endless body", endless(false), fmt::format("{}the server sent more than the {} bytes expected", refused, most)},
      {"endless chunked body", endless(true),
       fmt::format("{}the server sent more than the {} bytes expected", refused, most)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) { c.respond(out); }, cert.files());
    EXPECT_EQ(download(server.url("/m")), std::unexpected(c.answer));
    auto sent = taken();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), kStarted);
    EXPECT_EQ(sent.back(), "whisper-download-failed \"base.en\"");
    // Nothing past the most is written, let alone reported.
    for (const auto& e : sent) {
      if (e.starts_with("{")) {
        // Holds for the endless bodies too: the block that would cross the limit must not show up
        // in a report.
        EXPECT_LE(Json::parse(e).at("downloaded").get<std::uint64_t>(), most);
      }
    }
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_FALSE(fs::exists(partial()));
  }
  // The endless server was stopped by the client about where the most lies,
  // not left to run: what it wrote is the most and what the socket buffers held.
  EXPECT_LT(endless_written.load(), most + 16 * 1024 * 1024);
}

TEST_F(WhisperDownload, FailuresLeaveNoModelFile) {
  Gate never;
  // The events column is compared as a whole list. A bad status and a broken connection end
  // without a failed event, while an empty body under status 200 does send one.
  const struct {
    const char* what;
    std::function<void(HttpResponder&)> respond;
    std::string answer;
    std::vector<std::string> events;
  } cases[] = {
      {"not found",
       [](HttpResponder& out) { out.respond(404, {}, "no such file"); },
       "Download failed with status: 404 Not Found",
       {kStarted}},
      {"unknown status",
       [](HttpResponder& out) { out.respond(599); },
       "Download failed with status: 599 <unknown status code>",
       {kStarted}},
      {"empty body",
       [](HttpResponder& out) { out.respond(200); },
       "Download failed for 'base.en': no data received. Please check your connection and try again.",
       {kStarted, "whisper-download-failed \"base.en\""}},
      {"cut short",
       [](HttpResponder& out) {
         // 60 of the announced 200 bytes are 30 percent, a multiple of 5, so this block is
         // reported before the connection drops.
         out.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + body_of(60));
         out.drop();
       },
       "Download error: ",
       {kStarted, R"({"model_id":"base.en","progress":30,"downloaded":60,"total":200})"}},
      {"chunked cut short",
       [](HttpResponder& out) {
         // No length is announced here, so the total of 200 comes from the entry made by
         // model(200), and 20 bytes are 10 percent.
         out.start_chunked(200);
         out.write_chunk(body_of(20));
         out.drop();
       },
       "Download error: ",
       {kStarted, R"({"model_id":"base.en","progress":10,"downloaded":20,"total":200})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) { c.respond(out); }, cert.files());
    auto answer = download(server.url("/m"), model(200));
    ASSERT_FALSE(answer.has_value());
    // The cases for broken connections give only the start of the message; what follows it is left
    // open.
    EXPECT_THAT(answer.error(), StartsWith(c.answer));
    EXPECT_EQ(taken(), c.events);
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_FALSE(fs::exists(partial()));
  }
}

TEST_F(WhisperDownload, OnlyVerifiedHttpsIsUsed) {
  LoopbackHttpServer tls([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, "model"); }, cert.files());
  // Without certificate files this server speaks plain HTTP. It is declared before the redirecting
  // server, whose responder refers to it, and so is destroyed after it.
  LoopbackHttpServer plain([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, "model"); });
  LoopbackHttpServer redirects([&](const HttpRequest&, HttpResponder& out) { out.redirect(302, plain.url("/m")); },
                               cert.files());

  auto untrusted = download(tls.url("/m"), model(), false);
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_THAT(untrusted.error(), StartsWith("Failed to start download: "));
  // The handshake fails before any request is sent, so an unverified server does not even learn
  // which path was wanted.
  EXPECT_TRUE(tls.requests().empty());

  for (const auto& url : {plain.url("/m"), redirects.url("/m")}) {
    auto answer = download(url);
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), StartsWith("Failed to start download: "));
  }
  // Covers both URLs of the loop: the direct plain address and the HTTPS redirect to it are each
  // refused before a request reaches this server.
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_FALSE(fs::exists(target()));
}

// A server that stops sending mid-body: the cancel must not wait for data
// that never comes.
TEST_F(WhisperDownload, ACancelEndsAStalledTransfer) {
  Gate never;
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        out.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + body_of(100));
        // This gate is not opened in the test. The wait ends through the stop token, without which
        // the server could not shut down.
        never.wait(out.stop_token());
      },
      cert.files());
  on_event = [&](const std::string&, const Json& p) {
    // The started event carries a string, on which at() would throw, hence the check for an object
    // first.
    if (p.is_object() && p.at("downloaded") == 100) cancelled = true;
  };
  EXPECT_EQ(download(server.url("/m")), "Download cancelled for 'base.en'");
  EXPECT_EQ(taken().back(), "whisper-download-cancelled \"base.en\"");
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_FALSE(fs::exists(partial()));
}

TEST_F(WhisperDownload, ACancelStopsAtTheNextBlock) {
  Gate more;
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        out.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + body_of(100));
        // The second half goes out only if the gate was opened; a wait ended by the stop token
        // sends nothing.
        if (more.wait(out.stop_token())) out.write_raw(body_of(100));
      },
      cert.files());
  on_event = [&](const std::string&, const Json& p) {
    if (p.is_object() && p.at("downloaded") == 100) {
      // The flag has to be set before the gate opens. The other way round, the second half could
      // arrive before the cancel and be reported as 100 percent.
      cancelled = true;
      more.open();
    }
  };
  EXPECT_EQ(download(server.url("/m")), "Download cancelled for 'base.en'");
  EXPECT_THAT(taken(), ElementsAre(kStarted, R"({"model_id":"base.en","progress":50,"downloaded":100,"total":200})",
                                   "whisper-download-cancelled \"base.en\""));
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_FALSE(fs::exists(partial()));
  // A cancel made before a download starts is cleared by it.
  on_event = nullptr;
  // The flag is still set from the cancelled run, so the success below shows that a new download
  // resets it.
  EXPECT_TRUE(cancelled);
  LoopbackHttpServer whole([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, model_bytes()); },
                           cert.files());
  EXPECT_EQ(download(whole.url("/m")), "Model 'base.en' downloaded successfully");
}

TEST_F(WhisperDownload, ExistingFilesAreKeptOrReplacedBySize) {
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, model_bytes()); },
                            cert.files());
  // The temporary stream is closed at the end of the statement, so the five bytes are on disk
  // before the download looks at the size.
  std::ofstream(target()) << "short";
  EXPECT_EQ(download(server.url("/m")), "Model 'base.en' downloaded successfully");
  EXPECT_EQ(contents(target()), model_bytes());
  taken();
  EXPECT_EQ(download(server.url("/m")), "Model 'base.en' already downloaded");
  EXPECT_THAT(taken(), ElementsAre());
  // One request for two calls: the second was answered from the file on disk, without contacting
  // the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WhisperDownload, ASecondDownloadOfTheSameModelIsRefused) {
  Gate finish;
  std::promise<void> first_block;
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        const std::string_view body = model_bytes();
        out.write_raw(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", body.size()) +
                      std::string(body.substr(0, 100)));
        if (finish.wait(out.stop_token())) out.write_raw(body.substr(100));
      },
      cert.files());
  on_event = [&](const std::string&, const Json& p) {
    // A promise can be set once, and a second set_value would throw. The hook fires for exactly
    // 100 bytes, which is 0 percent of the model and therefore reported.
    if (p.is_object() && p.at("downloaded") == 100) first_block.set_value();
  };
  auto first = std::async(std::launch::async, [&] { return download(server.url("/m")); });
  first_block.get_future().wait();
  // The hook signals while the fixture's mutex is held, so this call waits until that progress
  // event has been recorded and removes it too. The first transfer is now blocked at the gate, and
  // an event seen after this point would belong to the second call.
  taken();
  auto second = download(server.url("/m"));
  EXPECT_EQ(second, std::unexpected(std::string("Model 'base.en' is already being downloaded")));
  EXPECT_THAT(taken(), ElementsAre());
  // Must come before first.get(), which would otherwise wait for a body that the server is holding
  // back.
  finish.open();
  EXPECT_EQ(first.get(), "Model 'base.en' downloaded successfully");
  EXPECT_EQ(server.requests().size(), 1u);
}

// The command's own paths, which need no server.
TEST(WhisperDownloadCommand, AnswersWithoutNetworkWhenItCan) {
  test::ScratchDir data;
  test::HeadlessApp h({.dirs = fw::AppDirs{data.path() / "config", data.path()}});
  std::vector<std::string> events;
  std::mutex m;
  for (const char* name : {"whisper-download-started", "whisper-download-progress"})
    h.app.events().listen(name, [&](const Json& p) {
      std::lock_guard lock(m);
      events.push_back(p.dump());
    });

  // Ids are matched with their case, so a capital letter is enough to miss the catalogue entry.
  EXPECT_EQ(h.call("whisper_download_model", {{"modelId", "Base.en"}}), "error: Model 'Base.en' not found");
  EXPECT_TRUE(fs::is_directory(data.path() / "models"));
  std::ofstream(data.path() / "models" / "ggml-base.en.bin").close();
  // Grows the empty file to 140000000 zero bytes. That is no valid model, so the answer below
  // shows that an existing file is judged by its size and not by its content.
  fs::resize_file(data.path() / "models" / "ggml-base.en.bin", 140000000);
  EXPECT_EQ(h.call("whisper_download_model", {{"modelId", "base.en"}}), "\"Model 'base.en' already downloaded\"");
  EXPECT_EQ(h.call("whisper_cancel_download"), "\"Download cancellation requested\"");
  // The request sets the shared flag even though no download is running.
  EXPECT_TRUE(h.app.state<whisper::WhisperState>().download_cancelled->load());
  std::lock_guard lock(m);
  EXPECT_THAT(events, ElementsAre());
}

}  // namespace
