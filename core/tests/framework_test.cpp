// Framework pieces that stand alone: the asset table, permission matching,
// guarded state.
#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <random>
#include <stdexcept>
#include <thread>

#include "framework/runtime.hpp"

#include "base/guarded.hpp"
#include "context/context.hpp"
#include "framework/assets.hpp"
#include "framework/permissions.hpp"

using namespace ombrix;

namespace {

// A small asset table built the way the packer builds the real one.
struct TestAssets {
  // The entries point into keys, and table() hands out pointers into these members. The object
  // must therefore outlive its tables, and must not be copied or moved once built.
  std::vector<std::string> keys;
  std::vector<fw::AssetIndexEntry> entries;
  std::string blob;
  std::vector<const char*> hashes;

  explicit TestAssets(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    keys.reserve(files.size());
    for (auto& [key, raw] : files) {
      std::string z(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
      // Used both ways: it passes in the buffer's capacity and comes back as the compressed size,
      // which is usually far smaller than z.
      std::size_t n = z.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                            reinterpret_cast<const uint8_t*>(raw.data()), &n, reinterpret_cast<uint8_t*>(z.data()));
      keys.push_back(key);
      // The offset is the blob's size before this file is appended, so the order of these lines
      // matters. If the first file compresses to 40 bytes, it gets offset 0 and the second gets
      // 40.
      entries.push_back({nullptr, blob.size(), n, raw.size()});
      blob.append(z.data(), n);
    }
    // Filled in last, when keys no longer changes. Short strings are stored inside the string
    // object, so a vector that moved its elements would leave these pointers dangling.
    for (std::size_t i = 0; i < keys.size(); ++i) entries[i].key = keys[i].c_str();
  }
  fw::AssetTable table() const { return {entries, reinterpret_cast<const unsigned char*>(blob.data()), hashes}; }
};

}  // namespace

TEST(Assets, LookupFallsBackToTheIndexPage) {
  TestAssets a({{"/index.html", "<div id=\"root\"></div>"},
                {"/assets/app.js", "console.log(1)"},
                {"/about.html", "about"},
                {"/docs/index.html", "docs"},
                {"/icon.png", "PNG"},
                {"/a b.css", "x"}});
  auto t = a.table();
  struct Case {
    const char* path;
    const char* key;
    const char* mime;
  };
  // Besides exact keys, a path may be completed: /about finds /about.html and /docs/ finds its own
  // index page. Percent escapes are decoded first. Anything else gets the main page, even a
  // missing script, and the MIME type follows the file found, not the path asked for.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/about", "/about.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/chats", "/index.html", "text/html"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/icon.png", "/icon.png", "image/png"},
      {"/a%20b.css", "/a b.css", "text/css"},
  };
  for (const auto& c : cases) {
    auto r = fw::lookup_asset(t, c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->key, c.key) << c.path;
    EXPECT_EQ(r->mime, c.mime) << c.path;
  }
  // The bytes come back decompressed, not as stored in the blob.
  EXPECT_EQ(fw::lookup_asset(t, "/about")->bytes, "about");
}

TEST(Assets, EmbeddedScriptsMatchTheirHashes) {
  auto t = fw::embedded_assets();
  ASSERT_FALSE(t.entries.empty());
  ASSERT_TRUE(fw::lookup_asset(t, "/index.html"));
  std::size_t scripts = 0;
  for (const auto& e : t.entries) {
    std::string_view key(e.key);
    if (!key.ends_with(".js") && !key.ends_with(".mjs")) continue;
    auto raw = fw::decompress_entry(t, e);
    ASSERT_TRUE(raw);
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(raw->data()), static_cast<gssize>(raw->size()));
    guint8 digest[32];
    gsize len = 32;
    g_checksum_get_digest(sum, digest, &len);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, len);
    // The form a content security policy uses for a hash source: the algorithm, a dash and the
    // base64 digest, all within single quotes.
    std::string want = std::string("'sha256-") + b64 + "'";
    g_free(b64);
    EXPECT_NE(std::find(t.script_hashes.begin(), t.script_hashes.end(), std::string_view(want)), t.script_hashes.end())
        << key;
    ++scripts;
  }
  // The loop shows that each script has its hash. Equal counts add the other direction, that no
  // hash is left over without a script.
  EXPECT_EQ(scripts, t.script_hashes.size());
  EXPECT_NE(content_security_policy(t).find(t.script_hashes.empty() ? "'self'" : t.script_hashes[0]),
            std::string::npos);
}

// Whether this process has the page holding `p` mapped in (from /proc/self/pagemap).
bool page_present(const void* p) {
  // The pagemap file holds one 64-bit entry per virtual page, so the entry's position is the page
  // number times 8. With 4096-byte pages, address 0x403010 lies in page 1027 and its entry starts
  // at byte 8216.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << "cannot open /proc/self/pagemap";
  std::uint64_t entry = 0;
  const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(p) / page * sizeof entry);
  EXPECT_EQ(pread(fd, &entry, sizeof entry, at), static_cast<ssize_t>(sizeof entry));
  close(fd);
  // The top bit says that the page is present in memory.
  return (entry >> 63) != 0;
}

TEST(Assets, EntriesArriveWholeAfterTheBlobsPagesAreDropped) {
  auto t = fw::embedded_assets();
  ASSERT_FALSE(t.file_backed_blob.empty());
  const auto& largest = *std::max_element(t.entries.begin(), t.entries.end(),
                                          [](const auto& a, const auto& b) { return a.length < b.length; });
  // With more than three pages, the middle of the entry lies over a page away from both ends, so
  // the page checked later holds nothing of a neighbouring entry.
  ASSERT_GT(largest.length, 3 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  for (const auto& e : t.entries) {
    auto before = fw::decompress_entry(t, e);
    ASSERT_TRUE(before) << e.key;
    // The second decompression has to fetch the pages from the file again, and comparing both
    // results shows that nothing was lost.
    fw::drop_blob_pages(t);
    auto after = fw::decompress_entry(t, e);
    ASSERT_TRUE(after) << e.key;
    EXPECT_EQ(*after, *before) << e.key;
  }
  // The loop ended with a decompression, which brought pages back in, so they are dropped once
  // more before looking.
  fw::drop_blob_pages(t);
  EXPECT_FALSE(page_present(t.blob + largest.offset + largest.length / 2));

  // A blob in memory of ours is never dropped: it would read back as zeros.
  // Random bytes, so that the compressed blob spans several pages.
  std::mt19937 random(7);
  std::string noise(5 * 4096, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  TestAssets a({{"/index.html", noise}});
  auto ours = a.table();
  // This table names no file-backed range, so the call must leave the blob alone.
  fw::drop_blob_pages(ours);
  EXPECT_EQ(fw::lookup_asset(ours, "/index.html")->bytes, noise);
}

TEST(Permissions, UrlScopes) {
  auto tables = permission_tables();
  auto fetch = fw::admit(tables, "plugin:http|fetch", "main", "ombrix://localhost");
  ASSERT_TRUE(fetch);
  // The last address has neither port nor path and must still match.
  for (auto url : {"https://api.openai.com/v1/models", "http://127.0.0.1:11434/api/tags", "http://localhost"})
    EXPECT_TRUE(fw::url_in_scopes(fetch->scopes, url)) << url;
  for (auto url : {"ftp://x/y", "file:///etc/passwd", "data:text/plain,x", "httpx://a"})
    EXPECT_FALSE(fw::url_in_scopes(fetch->scopes, url)) << url;

  auto open = fw::admit(tables, "plugin:opener|open_url", "dashboard", "ombrix://localhost");
  ASSERT_TRUE(open);
  // Scopes belong to the operation: opening links also admits telephone and mail addresses.
  for (auto url : {"tel:+123", "mailto:a@b.c", "https://x.y/z?q=1"}) EXPECT_TRUE(fw::url_in_scopes(open->scopes, url));
  for (auto url : {"/etc/passwd", "file:///etc/passwd", "javascript:alert(1)", "smb://host/share"})
    EXPECT_FALSE(fw::url_in_scopes(open->scopes, url)) << url;

  EXPECT_EQ(fw::admit(tables, "plugin:sql|execute", "capture-overlay-1", "ombrix://localhost").error(),
            "Command plugin:sql|execute not allowed by ACL");
  EXPECT_TRUE(fw::admit(tables, "plugin:sql|execute", "dashboard", "ombrix://localhost"));
}

TEST(Permissions, GlobMatching) {
  // A pattern must cover the whole text, so "a*c" fails on "abcd" because of the last letter. A
  // star may stand for nothing, which is why "a**" matches "a", and an empty pattern does not
  // match "x".
  EXPECT_TRUE(fw::glob_match("a*c", "abbbc"));
  EXPECT_TRUE(fw::glob_match("a**", "a"));
  EXPECT_FALSE(fw::glob_match("a*c", "abcd"));
  EXPECT_TRUE(fw::glob_match("*b*", "xxbxx"));
  EXPECT_FALSE(fw::glob_match("", "x"));
}

TEST(Guarded, AnExceptionInsideTheLockPoisonsIt) {
  Guarded<int> g(1);
  // The lock is a temporary released at the end of this statement, so the next one can take it.
  EXPECT_TRUE(g.lock());
  try {
    // This guard is destroyed while the exception unwinds, and that is what marks the value as
    // poisoned. The 2 written before the throw stays.
    auto l = g.lock_even_if_poisoned();
    **&l = 2;
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {}
  EXPECT_FALSE(g.lock());
  bool was = false;
  // Gives access despite the poison and reports it through the flag, so the caller can decide what
  // the half-finished value is worth.
  auto l = g.lock_even_if_poisoned(&was);
  EXPECT_TRUE(was);
  EXPECT_EQ(*l, 2);
}

TEST(Runtime, AnAbortedTaskStopsAtItsNextWait) {
  fw::Runtime rt(2, 1);
  std::atomic<int> ticks{0};
  std::atomic<bool> stopped_early{false};
  // sleep_for returns false once a stop is requested, which ends the loop. Waiting for two ticks
  // first makes sure the abort meets a task that is already running.
  auto handle = rt.spawn_abortable([&](std::stop_token st) {
    while (fw::sleep_for(st, std::chrono::milliseconds(5))) ++ticks;
    stopped_early = true;
  });
  while (ticks < 2) std::this_thread::yield();
  EXPECT_FALSE(handle.finished());
  handle.abort();
  while (!handle.finished()) std::this_thread::yield();
  EXPECT_TRUE(stopped_early);
  // A long wait returns at once when asked to stop.
  std::stop_source src;
  src.request_stop();
  // The stop was requested before the wait began, so the hour must not be waited at all.
  EXPECT_FALSE(fw::sleep_for(src.get_token(), std::chrono::hours(1)));
}

// Threads start as jobs arrive: jobs that can only finish together all get
// one, up to the pool's size, on both pools.
TEST(Runtime, StartsAThreadForEachJobThatWaits) {
  fw::Runtime rt(3, 2);
  std::stop_source quit;  // frees the jobs should the pools not start enough threads
  std::atomic<int> workers{0}, blocking{0}, met{0};
  // Each job signs in and then polls until its whole group is there. If a pool ran only two of
  // three jobs at once, the group would stay at 2 and none of them would count in met.
  auto meet = [&](std::atomic<int>& group, int size) {
    ++group;
    while (group < size && fw::sleep_for(quit.get_token(), std::chrono::milliseconds(1))) {}
    if (group >= size) ++met;
  };
  for (int i = 0; i < 3; ++i) rt.spawn([&](std::stop_token) { meet(workers, 3); });
  std::vector<std::future<void>> done;
  for (int i = 0; i < 2; ++i) done.push_back(rt.spawn_blocking([&] { meet(blocking, 2); }));
  for (auto& d : done) d.wait_for(std::chrono::seconds(60));
  // Worker jobs return no future here, so their progress is polled, for at least 60 seconds at
  // most steps of 1 ms. The goal of 5 is three workers plus two blocking jobs.
  for (int i = 0; i < 60000 && met < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(met, 5);
  quit.request_stop();
  // Later jobs reuse the threads that are idle again.
  EXPECT_EQ(rt.spawn_blocking([] { return 7; }).get(), 7);
}

// Long work never holds a worker: with a single one, a task that runs until
// aborted and a thread waiting on a busy blocking pool leave it free.
TEST(Runtime, LongWorkLeavesTheWorkersFree) {
  fw::Runtime rt(1, 1);
  std::promise<void> let_go;
  auto held = let_go.get_future().share();
  // If this task were run by the only worker, the job spawned further down would have to wait an
  // hour.
  auto task = rt.spawn_abortable([](std::stop_token st) { fw::sleep_for(st, std::chrono::hours(1)); });
  std::promise<void> waited;
  rt.spawn_thread([&](std::stop_token) {
    // Occupies the blocking pool's single thread until let_go is set, while the calling thread
    // waits for it.
    rt.spawn_blocking([held] { held.wait(); }).get();
    waited.set_value();
  });
  std::promise<void> ran;
  rt.spawn([&](std::stop_token) { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(task.finished());
  // Released only after the worker job has run. Earlier, the blocking pool would no longer be busy
  // and the check would prove nothing.
  let_go.set_value();
  EXPECT_EQ(waited.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  task.abort();
  for (int i = 0; i < 60000 && !task.finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(task.finished());
}

// A thread whose job ended is joined by the next start: threads do not pile up.
TEST(Runtime, EndedThreadsAreJoined) {
  fw::Runtime rt(1, 1);
  for (int i = 0; i < 20; ++i) {
    std::promise<void> ran;
    rt.spawn_thread([&](std::stop_token) { ran.set_value(); });
    ran.get_future().wait();
  }
  // A thread that has signalled may not have quite ended and can still be counted. Each further
  // start collects those that have, until at most the newest one is left.
  for (int i = 0; i < 60000 && rt.own_threads() > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rt.spawn_thread([](std::stop_token) {});
  }
  EXPECT_LE(rt.own_threads(), 1u);
}

TEST(Runtime, ShutdownStopsRunningTasks) {
  // Declared outside the block because the tasks write to them until the runtime's destructor has
  // joined them.
  std::atomic<bool> started{false}, ended{false};
  {
    fw::Runtime rt(1, 1);
    rt.spawn_abortable([&](std::stop_token st) {
      started = true;
      fw::sleep_for(st, std::chrono::hours(1));
      ended = true;
    });
    while (!started) std::this_thread::yield();
  }  // joins: the task must see the stop
  // Set after the wait, so it is true only if the destructor both asked for the stop and waited
  // for the task to finish.
  EXPECT_TRUE(ended);

  std::atomic<int> stopped{0};
  {
    fw::Runtime rt(1, 1);
    // Destroyed before the runtime, which is allowed only because the loop below waits for 3: by
    // then each thread has made its one access to it.
    std::atomic<int> running{0};
    // Three threads at once although both pools have size 1, since threads started this way do not
    // count towards the pools.
    for (int i = 0; i < 3; ++i)
      rt.spawn_thread([&](std::stop_token st) {
        ++running;
        fw::sleep_for(st, std::chrono::hours(1));
        ++stopped;
      });
    while (running < 3) std::this_thread::yield();
  }  // every thread of its own hears the stop and is joined
  EXPECT_EQ(stopped, 3);
}
