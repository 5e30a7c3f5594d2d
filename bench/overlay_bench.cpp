// The overlay server under load: a browser source's page load (the page, its script and style,
// the ping) through the request gate and the routes, in requests per second; and the time from a
// change of the overlay state to the new snapshot frame read by every open page, with 1, 16 and
// 128 streams open (p50 and p99 in microseconds; the target is a p99 under 2 ms at 128).
#include "overlay/router.h"
#include "overlay/test_support.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace trovalen;
using namespace trovalen::overlay;

void BM_PageLoadThroughGate(benchmark::State& state) {
  auto engine = std::make_shared<testing::ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  testing::TestServer server(engine);
  std::string code = server.code();
  std::vector<Request> load;
  for (std::string target : {"/k/" + code + "/o/w/alerte-1", std::string("/o/assets/widget.js"),
                             std::string("/o/assets/designs.css"), std::string("/o/ping")}) {
    Request request;
    request.method = "GET";
    request.target = target;
    request.headers.add("Host", server.host());
    request.headers.add("Referer", fmt::format("http://{}/k/{}/o/w/alerte-1", server.host(), code));
    request.headers.add("Sec-Fetch-Site", "same-origin");
    request.headers.add("User-Agent", "Mozilla/5.0 OBS/30.0");
    load.push_back(std::move(request));
  }
  for (auto _ : state) {
    for (const auto& request : load) {
      Routed routed = handle_request(request, server.port, server.context);
      benchmark::DoNotOptimize(routed.response.status);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * load.size()));
}
BENCHMARK(BM_PageLoadThroughGate);

void BM_EventToFrame(benchmark::State& state) {
  const auto streams = static_cast<std::size_t>(state.range(0));
  auto engine = std::make_shared<testing::ScriptedEngine>();
  engine->put("alerte-1", R"({"n":0})");
  StreamTimings timings;
  timings.pacing = std::chrono::milliseconds(0);  // the machinery alone, not the pacing interval
  testing::TestServer server(engine, timings);
  std::string target = "/k/" + server.code() + "/o/w/alerte-1/events";
  std::vector<std::unique_ptr<testing::RawConnection>> pages;
  for (std::size_t i = 0; i < streams; ++i) {
    pages.push_back(std::make_unique<testing::RawConnection>(server.port, "GET", target,
                                                             testing::HeaderList{{"Host", server.host()}}));
    pages.back()->read_until("{\"n\":0}");
  }
  std::vector<double> latencies_us;
  int round = 0;
  for (auto _ : state) {
    ++round;
    std::string marker = fmt::format("{{\"n\":{}}}", round);
    auto start = std::chrono::steady_clock::now();
    engine->put("alerte-1", marker);
    engine->change();
    for (auto& page : pages) {
      page->read_until(marker);
      latencies_us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(latencies_us.begin(), latencies_us.end());
  if (!latencies_us.empty()) {
    state.counters["p50_us"] = latencies_us[latencies_us.size() / 2];
    state.counters["p99_us"] = latencies_us[std::min(latencies_us.size() - 1, latencies_us.size() * 99 / 100)];
  }
}
BENCHMARK(BM_EventToFrame)->Arg(1)->Arg(16)->Arg(128)->UseRealTime();

}  // namespace
