// The TIK360 live read of a leaderboard over a real debugging channel:
// - BM_LiveReadLeaderboard200msLatency: the points board of 61 pages (9 in a short run) read
//   from the test helpers' debugging-port stand-in, which answers each script 200 ms after it
//   arrives; the reader keeps 8 pages in flight. The figure is pages per second (target: 30 or
//   more; one page at a time would give 5).
#include "async/runtime.h"
#include "bench_mode.h"
#include "fakes/fake_cdp_peer.h"
#include "tik360/cdp_channel.h"
#include "tik360/live_table.h"
#include "tik360/page_read.h"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

namespace tik360_live_bench {
namespace {

using namespace trovalen;
namespace asio = boost::asio;
namespace bj = boost::json;

constexpr std::uint64_t kRowsPerPage = 50;
constexpr auto kLatency = std::chrono::milliseconds(200);

// The dashboard's answers to the open and page scripts of the points board.
bj::value answer_for(const std::string& script, std::uint64_t pages) {
  if (script.starts_with("/*trovalen:open*/")) return bj::object{{"found", true}};
  static const std::regex page_call(R"re(\}\)\("[a-z-]+", ?(\d+)\)$)re");
  std::smatch match;
  if (!script.starts_with("/*trovalen:page*/") || !std::regex_search(script, match, page_call)) return nullptr;
  const std::uint64_t page = std::stoull(match[1].str());
  bj::array rows;
  for (std::uint64_t i = 0; i < kRowsPerPage; ++i) {
    const std::uint64_t id = (page - 1) * kRowsPerPage + i + 1;
    rows.push_back(bj::object{{"user_id", std::to_string(id)},
                              {"unique_id", fmt::format("v{}", id)},
                              {"nickname", fmt::format("Viewer {}", id)},
                              {"total_diamonds_donated", 10 + i},
                              {"total_likes_sent", 10 + i},
                              {"total_sessions_participated", 2}});
  }
  return bj::object{{"pagination", bj::object{{"total", pages * kRowsPerPage}, {"limit", kRowsPerPage}}},
                    {"data", std::move(rows)}};
}

// The stand-in's answers, each sent `kLatency` after its request from a timer thread.
class SlowDashboard {
 public:
  explicit SlowDashboard(std::uint64_t pages)
      : pages_(pages), work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
  ~SlowDashboard() {
    work_.reset();
    io_.stop();
    thread_.join();
  }
  SlowDashboard(const SlowDashboard&) = delete;
  SlowDashboard& operator=(const SlowDashboard&) = delete;

  void attach(testing::FakeCdpPeer* peer) { peer_ = peer; }

  testing::FakeCdpPeer::Answer answer() {
    return [this](const bj::object& request) -> std::vector<std::string> {
      const bj::value* id = request.if_contains("id");
      const bj::value* params = request.if_contains("params");
      const bj::value* expression =
          params && params->is_object() ? params->get_object().if_contains("expression") : nullptr;
      if (!id || !expression || !expression->is_string()) return {};
      bj::object reply{{"id", *id}};
      reply["result"] =
          bj::object{{"result", bj::object{{"type", "object"},
                                           {"value", answer_for(std::string(expression->get_string()), pages_)}}}};
      auto timer = std::make_shared<asio::steady_timer>(io_, kLatency);
      timer->async_wait([this, timer, frame = bj::serialize(reply)](boost::system::error_code error) {
        if (testing::FakeCdpPeer* peer = peer_.load(); !error && peer) peer->send(frame);
      });
      return {};
    };
  }

 private:
  std::uint64_t pages_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::atomic<testing::FakeCdpPeer*> peer_{nullptr};
  std::thread thread_;
};

void BM_LiveReadLeaderboard200msLatency(benchmark::State& state) {
  const std::uint64_t pages = bench::short_run() ? 9 : 61;
  SlowDashboard dashboard(pages);
  testing::FakeCdpPeer peer(dashboard.answer());
  dashboard.attach(&peer);
  async::Runtime runtime;
  auto channel =
      runtime.run_blocking(tik360::CdpChannel::connect(runtime.executor(), peer.address("page"), peer.port()));
  if (!channel) return state.SkipWithError("no debugging channel");

  tik360::BoardReadContext ctx;
  ctx.channel = *channel;
  ctx.timings.script_wait = std::chrono::seconds(20);
  ctx.progress = [](const tik360::ReadProgress&) {};
  ctx.journal = std::make_shared<tik360::ReadJournal>();
  std::uint64_t read = 0;
  for (auto _ : state) {
    auto rows = runtime.run_blocking(tik360::read_leaderboard(tik360::Tik360Board::points, ctx));
    if (!rows) return state.SkipWithError("the board read failed");
    if (rows->size() != pages * kRowsPerPage) return state.SkipWithError("rows missing");
    read += pages;
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
  (*channel).reset();
  runtime.stop_and_join();
  dashboard.attach(nullptr);
}
BENCHMARK(BM_LiveReadLeaderboard200msLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace tik360_live_bench
