// Costs on the main thread: serving a page asset and routing a quick command.
#include <benchmark/benchmark.h>

#include "context/context.hpp"
#include "framework/app.hpp"
#include "framework/assets.hpp"
#include "framework/headless/headless_host.hpp"
#include "lib/dispatch.hpp"

using namespace ombrix;

static void AssetIndexPage(benchmark::State& state) {
  auto table = fw::embedded_assets();
  for (auto _ : state) benchmark::DoNotOptimize(fw::lookup_asset(table, "/chats"));
}
BENCHMARK(AssetIndexPage);

static void AssetLargestScript(benchmark::State& state) {
  auto table = fw::embedded_assets();
  const fw::AssetIndexEntry* largest = nullptr;
  // The strict comparison keeps the first of equally large scripts. The pointer refers to an entry
  // of the table, which therefore has to stay in scope through the loop.
  for (const auto& e : table.entries)
    if (std::string_view(e.key).ends_with(".js") && (!largest || e.raw_length > largest->raw_length)) largest = &e;
  if (!largest) {
    state.SkipWithError("no script embedded");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(fw::lookup_asset(table, largest->key));
  // Rounds times uncompressed length, so the throughput shown is in bytes of script as the page
  // sees it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largest->raw_length));
}
BENCHMARK(AssetLargestScript);

static void QuickCommandRoundTrip(benchmark::State& state) {
  auto host = std::make_unique<fw::HeadlessHost>();
  // The raw pointer is taken before ownership moves into the app; it is how the loop makes calls
  // and is valid only while the app keeps the host.
  auto* h = host.get();
  fw::App app(std::move(host), permission_tables());
  app.set_command_handler(dispatch_command);
  std::size_t n = 0;
  for (auto _ : state) {
    h->call_from("main", "get_app_version", Json::object());
    ++n;
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(QuickCommandRoundTrip);
