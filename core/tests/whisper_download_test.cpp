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

#include "framework/app_dirs.hpp"
#include "support/headless_app.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scratch_dir.hpp"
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

std::string body_of(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class WhisperDownload : public ::testing::Test {
 protected:
  // A catalogue entry of a test size, served by the test's server.
  SpeechModelInfo model(std::uint64_t size_bytes = 200) {
    SpeechModelInfo m = *find_model("base.en");
    m.size_bytes = size_bytes;
    return m;
  }
  fs::path target() const { return dir.path() / "ggml-base.en.bin"; }
  fs::path partial() const { return partial_path(dir.path(), "ggml-base.en.bin"); }

  std::expected<std::string, std::string> download(const std::string& url, SpeechModelInfo m, bool trusted = true) {
    DownloadJob job{
        std::move(m), url, dir.path(), std::nullopt, &cancelled, {}, [this](const std::string& e, const Json& p) {
          std::lock_guard lock(mutex);
          if (on_event) on_event(e, p);
          events.push_back(e == "whisper-download-progress" ? p.dump() : e + " " + p.dump());
        }};
    if (trusted) job.ca_file = cert.certificate();
    return download_model(job);
  }
  std::expected<std::string, std::string> download(const std::string& url) { return download(url, model()); }

  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }
  std::vector<std::string> progress_percents() {
    std::vector<std::string> out;
    for (const auto& e : taken())
      if (e.starts_with("{")) out.push_back(std::to_string(Json::parse(e).at("progress").get<unsigned>()));
    return out;
  }

  test::TestCertificate cert;
  test::ScratchDir dir;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::vector<std::string> events;
  std::function<void(const std::string&, const Json&)> on_event;
};

const std::string kStarted = "whisper-download-started \"base.en\"";

TEST_F(WhisperDownload, WritesTheFileAndRenamesItBeforeSayingSo) {
  const std::string body = body_of(200);
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, body); }, cert.files());
  bool placed_when_completed = false;
  on_event = [&](const std::string& e, const Json&) {
    if (e == "whisper-download-completed") placed_when_completed = contents(target()) == body && !fs::exists(partial());
  };
  EXPECT_EQ(download(server.url("/resolve/main/ggml-base.en.bin")), "Model 'base.en' downloaded successfully");
  EXPECT_TRUE(placed_when_completed);
  EXPECT_EQ(contents(target()), body);
  auto sent = taken();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), kStarted);
  EXPECT_EQ(sent[sent.size() - 2], R"({"model_id":"base.en","progress":100,"downloaded":200,"total":200})");
  EXPECT_EQ(sent.back(), "whisper-download-completed \"base.en\"");
  EXPECT_THAT(server.requests().at(0).method, "GET");
}

// One byte at a time, each sent only after the last reached the file: every
// block whose whole percent is a multiple of 5 reports, 0 included.
TEST_F(WhisperDownload, ReportsProgressAtEveryBlockOnAMultipleOfFive) {
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        out.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n");
        for (std::uintmax_t i = 1; i <= 200; ++i) {
          if (!out.write_raw("x")) return;
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          std::error_code ec;
          while (fs::file_size(partial(), ec) < i && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      cert.files());
  EXPECT_EQ(download(server.url("/m")), "Model 'base.en' downloaded successfully");
  std::vector<std::string> expected = {"0"};
  for (int p = 5; p < 100; p += 5) expected.insert(expected.end(), {std::to_string(p), std::to_string(p)});
  expected.push_back("100");
  EXPECT_EQ(progress_percents(), expected);
}

TEST_F(WhisperDownload, WithoutALengthTheCatalogueSizeIsTheTotal) {
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        out.start_chunked(200);
        out.write_chunk(body_of(150));
        out.end_chunks();
      },
      cert.files());
  EXPECT_EQ(download(server.url("/m"), model(100)), "Model 'base.en' downloaded successfully");
  EXPECT_THAT(taken(), ::testing::Contains(R"({"model_id":"base.en","progress":150,"downloaded":150,"total":100})"));
}

TEST_F(WhisperDownload, FailuresLeaveNoModelFile) {
  Gate never;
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
         out.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + body_of(60));
         out.drop();
       },
       "Download error: ",
       {kStarted, R"({"model_id":"base.en","progress":30,"downloaded":60,"total":200})"}},
      {"chunked cut short",
       [](HttpResponder& out) {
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
    auto answer = download(server.url("/m"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), StartsWith(c.answer));
    EXPECT_EQ(taken(), c.events);
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_FALSE(fs::exists(partial()));
  }
}

TEST_F(WhisperDownload, OnlyVerifiedHttpsIsUsed) {
  LoopbackHttpServer tls([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, "model"); }, cert.files());
  LoopbackHttpServer plain([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, "model"); });
  LoopbackHttpServer redirects([&](const HttpRequest&, HttpResponder& out) { out.redirect(302, plain.url("/m")); },
                               cert.files());

  auto untrusted = download(tls.url("/m"), model(), false);
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_THAT(untrusted.error(), StartsWith("Failed to start download: "));
  EXPECT_TRUE(tls.requests().empty());

  for (const auto& url : {plain.url("/m"), redirects.url("/m")}) {
    auto answer = download(url);
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), StartsWith("Failed to start download: "));
  }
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
        never.wait(out.stop_token());
      },
      cert.files());
  on_event = [&](const std::string&, const Json& p) {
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
        if (more.wait(out.stop_token())) out.write_raw(body_of(100));
      },
      cert.files());
  on_event = [&](const std::string&, const Json& p) {
    if (p.is_object() && p.at("downloaded") == 100) {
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
  EXPECT_TRUE(cancelled);
  LoopbackHttpServer whole([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, body_of(200)); },
                           cert.files());
  EXPECT_EQ(download(whole.url("/m")), "Model 'base.en' downloaded successfully");
}

TEST_F(WhisperDownload, ExistingFilesAreKeptOrReplacedBySize) {
  LoopbackHttpServer server([&](const HttpRequest&, HttpResponder& out) { out.respond(200, {}, body_of(200)); },
                            cert.files());
  std::ofstream(target()) << "short";
  EXPECT_EQ(download(server.url("/m")), "Model 'base.en' downloaded successfully");
  EXPECT_EQ(contents(target()), body_of(200));
  taken();
  EXPECT_EQ(download(server.url("/m")), "Model 'base.en' already downloaded");
  EXPECT_THAT(taken(), ElementsAre());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WhisperDownload, ASecondDownloadOfTheSameModelIsRefused) {
  Gate finish;
  std::promise<void> first_block;
  LoopbackHttpServer server(
      [&](const HttpRequest&, HttpResponder& out) {
        out.write_raw("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + body_of(100));
        if (finish.wait(out.stop_token())) out.write_raw(body_of(100));
      },
      cert.files());
  on_event = [&](const std::string&, const Json& p) {
    if (p.is_object() && p.at("downloaded") == 100) first_block.set_value();
  };
  auto first = std::async(std::launch::async, [&] { return download(server.url("/m")); });
  first_block.get_future().wait();
  taken();
  auto second = download(server.url("/m"));
  EXPECT_EQ(second, std::unexpected(std::string("Model 'base.en' is already being downloaded")));
  EXPECT_THAT(taken(), ElementsAre());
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

  EXPECT_EQ(h.call("whisper_download_model", {{"modelId", "Base.en"}}), "error: Model 'Base.en' not found");
  EXPECT_TRUE(fs::is_directory(data.path() / "models"));
  std::ofstream(data.path() / "models" / "ggml-base.en.bin").close();
  fs::resize_file(data.path() / "models" / "ggml-base.en.bin", 140000000);
  EXPECT_EQ(h.call("whisper_download_model", {{"modelId", "base.en"}}), "\"Model 'base.en' already downloaded\"");
  EXPECT_EQ(h.call("whisper_cancel_download"), "\"Download cancellation requested\"");
  EXPECT_TRUE(h.app.state<whisper::WhisperState>().download_cancelled->load());
  std::lock_guard lock(m);
  EXPECT_THAT(events, ElementsAre());
}

}  // namespace
