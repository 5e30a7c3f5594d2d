// A game's mod on 127.0.0.1 for the mod settings tests: it serves its settings as JSON on read
// paths, takes writes as a query (?name=value), as a JSON object body or on exact paths, and
// answers writes in any of the forms mods use (a JSON object with ok/msg/error/erreur, text
// beginning with OK, ERROR, ERREUR or ATTENTE, an empty body, a bare status), scripted per test.
#pragma once

#include "fakes/fake_http_server.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

class FakeModServer {
 public:
  FakeModServer();

  [[nodiscard]] std::uint16_t port() const { return server_.port(); }
  // "http://localhost:<port>", as a catalogue names a mod.
  [[nodiscard]] std::string base_url() const;

  // GET `path` answers {"ok": true, `member`: the current values}.
  void serve_values(std::string path, std::string member = "state");
  // Any request to `path` writes: each query parameter, or each member of a JSON object body,
  // becomes a value (query values as strings); the answer is the next scripted reply.
  void accept_writes(std::string path);
  // Any request to `path` answers the next scripted reply and changes nothing.
  void accept(std::string path);

  void set_value(std::string name, boost::json::value value);
  [[nodiscard]] boost::json::value values() const;

  // Answers to writes, in order; once used up, {"ok": true}.
  void reply_next(FakeHttpResponse response);
  // Answers every request to `path` with `response` (a read path that refuses, a broken mod).
  void answer(std::string path, FakeHttpResponse response);

  // A JSON body with its content type.
  [[nodiscard]] static FakeHttpResponse json(std::string body, int status = 200);

  [[nodiscard]] std::vector<FakeHttpRequest> requests() const { return server_.requests(); }

  struct State;

 private:
  std::shared_ptr<State> state_;
  FakeHttpServer server_;
};

}  // namespace trovalen::testing
