// The instance page's server for the browser tests: the real overlay server on an ephemeral port of
// 127.0.0.1, whose instances and snapshots a test scripts line by line. Prints "ready <port> <link
// code>", then takes one command a line on standard input and answers "ok":
//   put <id> <kind> <snapshot JSON up to the end of the line>   (adds or replaces an instance)
//   gone <id>                                                  (removes it)
//   quit
// An optional first argument sets the streams' pacing in milliseconds (the page benchmark feeds
// hundreds of snapshots, one after the other, without the application's wait between two).
// The instances' look galleries ("/o/w/<id>/looks") are served too, over the same instances.
#include "overlay/test_support.h"
#include "overlay_engine/looks_page.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  using namespace trovalen::overlay;
  auto engine = std::make_shared<testing::ScriptedEngine>();
  StreamTimings timings;
  if (argc > 1) timings.pacing = std::chrono::milliseconds(std::atoi(argv[1]));
  auto routes = testing::TestServer::routes_with_engine(engine);
  trovalen::overlay_engine::register_looks_route(*routes, engine);
  testing::TestServer server(routes, timings);
  std::cout << "ready " << server.port << " " << server.code() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    std::string id;
    words >> command >> id;
    if (command == "quit") break;
    if (command == "put") {
      std::string kind;
      words >> kind;
      std::string snapshot;
      std::getline(words >> std::ws, snapshot);
      engine->put(id, std::move(snapshot), kind);
    } else if (command == "gone") {
      engine->erase(id);
    } else {
      continue;
    }
    engine->change();
    std::cout << "ok" << std::endl;
  }
  return 0;
}
