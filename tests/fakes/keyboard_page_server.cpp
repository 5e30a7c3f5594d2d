// The keyboard overlay's page server for the browser tests: the real overlay server on an
// ephemeral port of 127.0.0.1, over a keyboard record whose capture reads the scripted input sink
// while "game.exe" is in front. Prints "ready <port> <link code>", then takes one command a line
// on standard input: "down <scan code>", "up <scan code>" (set-1, decimal), "drop" (every open
// stream ends, as when the application stops) or "quit".
// Usage: trovalen_kb_page_server [--heartbeat-ms N] [--empty] (--empty: no document was ever
// stored, as on a first start)
#include "async/runtime.h"
#include "base/clock.h"
#include "fakes/fake_input_sink.h"
#include "keyboard/capture.h"
#include "keyboard/overlay_routes.h"
#include "overlay/test_support.h"

#include <boost/json/parse.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace trovalen;

constexpr std::string_view kDocument = R"({"version":1,"active":"jeu",
  "capture":{"enabled":true,"apps":["game.exe"]},
  "profiles":[{"id":"jeu","name":"Jeu","layout":"azerty","mode":"perso","design":"neon",
    "custom":{"kind":"keys","keys":["KeyW","KeyA","KeyS","KeyD","Space","ShiftLeft"]}}]})";

class GameInFront final : public keyboard::ForegroundProbe {
 public:
  keyboard::ForegroundApp foreground() override {
    return keyboard::ForegroundApp{1, std::string("game.exe"), keyboard::Elevation::unknown};
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::chrono::milliseconds heartbeat{10'000};
  bool empty = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--heartbeat-ms" && i + 1 < argc)
      heartbeat = std::chrono::milliseconds(std::stoi(argv[i + 1]));
    if (std::string_view(argv[i]) == "--empty") empty = true;
  }
  async::Runtime runtime(async::RuntimeOptions{2, 2, {}});
  async::CancellationToken token;

  json::Json document =
      empty ? json::Json(nullptr) : keyboard::load_keyboard_profiles(boost::json::parse(kDocument)).value();
  auto settings = keyboard::compile_keyboard_settings(document);
  auto zeza = std::make_shared<keyboard::KeyboardZeza>("unused.json", std::move(document), std::move(settings));
  auto sink = std::make_shared<testing::FakeInputSink>();
  keyboard::CaptureTimings timings;
  timings.poll_period = std::chrono::milliseconds(20);
  runtime.spawn(keyboard::keyboard_capture_task(zeza, sink, std::make_shared<GameInFront>(), token,
                                                runtime.blocking_pool(), timings));

  auto routes = std::make_shared<overlay::RouteRegistry>();
  keyboard::register_keyboard_routes(*routes, zeza);
  overlay::StreamTimings stream_timings;
  stream_timings.keep_alive = heartbeat;
  overlay::testing::TestServer server(routes, stream_timings);
  // The capture starts the sink once the task runs and finds the game in front (without a
  // document the capture stays off).
  for (int i = 0; i < 500 && !empty && !sink->running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!empty && !sink->running()) {
    std::cerr << "the keyboard capture did not start\n";
    return 1;
  }
  std::cout << "ready " << server.port << " " << server.code() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    unsigned code = 0;
    words >> command >> code;
    if (command == "quit") break;
    if (command == "down" || command == "up") {
      sink->key(static_cast<std::uint16_t>(code), command == "up");
      std::cout << "ok" << std::endl;
    } else if (command == "drop") {
      server.context.streams->end_all();
      std::cout << "ok" << std::endl;
    }
  }
  token.cancel();
  runtime.stop_and_join();
  return 0;
}
