// Publishing a creation with its pictures, the whole command: `share_publish` reads the 30
// pictures of 2 MiB of a creation, packs them into the document and posts it to a share server
// on 127.0.0.1 that reads the body and throws it away (so that its memory is not counted).
// Counters: `peak_MiB`, the process's highest resident memory during a publish above what it held
// before, and `peak_over_payload`, that peak divided by the pictures' bytes (target: under 3).
#include "async/runtime.h"
#include "base/clock.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "commands/command_table.h"
#include "creations/editing.h"
#include "creations/images.h"
#include "creations/load.h"
#include "sharing/client.h"
#include "sharing/share_copy.h"
#include "sharing/sharing_commands.h"
#include "sharing/sharing_setup.h"

#include <benchmark/benchmark.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <thread>

namespace sharing_publish_bench {
namespace {

using namespace trovalen;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace bj = boost::json;

// A share server that answers every post with a share, reading each body in small pieces.
class DiscardingShareServer {
 public:
  DiscardingShareServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { run(); });
  }
  ~DiscardingShareServer() {
    stopping_ = true;
    boost::system::error_code ignored;
    // Wakes the accept with one last connection.
    asio::ip::tcp::socket poke(io_);
    poke.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
    thread_.join();
  }
  DiscardingShareServer(const DiscardingShareServer&) = delete;
  DiscardingShareServer& operator=(const DiscardingShareServer&) = delete;

  [[nodiscard]] std::string base() const { return fmt::format("http://127.0.0.1:{}/partages/", port_); }

 private:
  void run() {
    while (!stopping_) {
      asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) return;
      serve(socket);
    }
  }

  static void serve(asio::ip::tcp::socket& socket) {
    beast::flat_buffer buffer;
    for (;;) {
      boost::system::error_code ec;
      http::request_parser<http::buffer_body> parser;
      parser.body_limit(boost::none);
      http::read_header(socket, buffer, parser, ec);
      if (ec) return;
      std::array<char, 64 * 1024> chunk;
      while (!parser.is_done()) {
        parser.get().body().data = chunk.data();
        parser.get().body().size = chunk.size();
        http::read(socket, buffer, parser, ec);
        if (ec == http::error::need_buffer) ec = {};
        if (ec) return;
      }
      http::response<http::string_body> reply{http::status::ok, 11};
      reply.set(http::field::content_type, "application/json");
      reply.body() = R"({"id":"0a1b2c3d","title":"Publication","games":["tous"],"author":"moi",)"
                     R"("updated":1700000000000,"format":"paysage","status":"ok"})";
      reply.keep_alive(parser.get().keep_alive());
      reply.prepare_payload();
      http::write(socket, reply, ec);
      if (ec || !reply.keep_alive()) return;
    }
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The process's resident memory now and at its highest since the last reset, in bytes (0 where
// /proc cannot tell).
std::uint64_t status_bytes(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;
  }
  return 0;
}
bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

void BM_PublishThirtyPicturesOfTwoMebibytes(benchmark::State& state) {
  bench::DataFolder folder;
  async::Runtime runtime;
  DiscardingShareServer share_server;

  sharing::ShareServerOptions options;
  options.base = share_server.base();
  options.client = sharing::share_client_options();
  options.client.loopback_test_mode = true;
  auto client = net::HttpClient::create(options.client);
  if (!client) return state.SkipWithError("no HTTP client");
  auto server = std::make_shared<sharing::ShareServer>(std::move(*client), options, runtime.blocking_pool());

  std::uint32_t next = 0x10000000;
  auto store = creations::load_creations(folder.path, [&] { return fmt::format("{:08x}", next++); }).store;
  creations::EditContext edit{.store = store, .clock = std::make_shared<SystemClock>(), .new_id = [&] {
                                return fmt::format("{:08x}", next++);
                              }};
  auto made = creations::create_creation(edit, "Page", creations::PageFormat::paysage);
  if (!made) return state.SkipWithError(made.error().c_str());
  const int count = bench::short_run() ? 3 : 30;
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0", 24);
  png.resize(sharing::kMaxSharedImageBytes, 'p');
  for (int i = 0; i < count; ++i) {
    png[30] = static_cast<char>(i);
    auto name = creations::add_creation_image_bytes(*store, made->key, png, "png");
    if (!name) return state.SkipWithError(name.error().c_str());
    made->elements.push_back({.id = fmt::format("e{:07x}", i), .kind = {creations::ImageKind{.file = *name}}});
  }
  png = {};
  auto saved = creations::save_creation(edit, *made);
  if (!saved) return state.SkipWithError(saved.error().c_str());

  commands::CommandTable table;
  sharing::register_sharing_commands(table, {.server = server,
                                             .store = sharing::load_shares_store(folder.path, {}),
                                             .creations = edit,
                                             .shared = std::make_shared<sharing::SharedCreations>()});
  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->executor = runtime.executor();
  ctx->blocking = runtime.blocking_pool();
  const bj::object args{{"key", saved->key}, {"title", "Publication"}, {"games", bj::array{"tous"}}, {"author", "moi"}};

  const double payload = static_cast<double>(count) * static_cast<double>(sharing::kMaxSharedImageBytes);
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool measured = reset_peak();
    const std::uint64_t before = status_bytes("VmRSS:");
    state.ResumeTiming();
    auto published = runtime.run_blocking(table.call(ctx, "share_publish", args));
    state.PauseTiming();
    if (!published) return state.SkipWithError(published.error().c_str());
    if (measured) {
      const std::uint64_t high = status_bytes("VmHWM:");
      peak = std::max(peak, static_cast<double>(high > before ? high - before : 0));
    }
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak / (1 << 20);
  state.counters["peak_over_payload"] = peak / payload;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload));
  runtime.stop_and_join();
}
BENCHMARK(BM_PublishThirtyPicturesOfTwoMebibytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sharing_publish_bench
