#include "fakes/fake_mod_server.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <mutex>

namespace trovalen::testing {

namespace {

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

}  // namespace

struct FakeModServer::State {
  mutable std::mutex mutex;
  boost::json::object values;
  std::deque<FakeHttpResponse> replies;

  FakeHttpResponse next_reply() {
    std::lock_guard lock(mutex);
    if (replies.empty()) return FakeModServer::json(R"({"ok":true})");
    FakeHttpResponse reply = std::move(replies.front());
    replies.pop_front();
    return reply;
  }
};

FakeModServer::FakeModServer() : state_(std::make_shared<State>()) {}

std::string FakeModServer::base_url() const { return "http://localhost:" + std::to_string(port()); }

FakeHttpResponse FakeModServer::json(std::string body, int status) {
  return FakeHttpResponse::text(std::move(body), status, "application/json");
}

void FakeModServer::serve_values(std::string path, std::string member) {
  server_.route("GET", std::move(path), [state = state_, member](const FakeHttpRequest&) {
    boost::json::object answer;
    answer["ok"] = true;
    std::lock_guard lock(state->mutex);
    answer[member] = state->values;
    return json(boost::json::serialize(answer));
  });
}

void FakeModServer::accept_writes(std::string path) {
  server_.route("*", std::move(path), [state = state_](const FakeHttpRequest& request) {
    {
      std::lock_guard lock(state->mutex);
      std::size_t query_at = request.target.find('?');
      if (query_at != std::string::npos) {
        std::string_view query = std::string_view(request.target).substr(query_at + 1);
        while (!query.empty()) {
          std::string_view pair = query.substr(0, query.find('&'));
          std::size_t eq = pair.find('=');
          state->values[percent_decoded(pair.substr(0, eq))] =
              eq == std::string_view::npos ? "" : percent_decoded(pair.substr(eq + 1));
          query.remove_prefix(std::min(query.size(), pair.size() + 1));
        }
      }
      boost::system::error_code ec;
      auto body = boost::json::parse(request.body, ec);
      if (!ec && body.is_object()) {
        for (const auto& [name, value] : body.get_object()) state->values[name] = value;
      }
    }
    return state->next_reply();
  });
}

void FakeModServer::accept(std::string path) {
  server_.route("*", std::move(path), [state = state_](const FakeHttpRequest&) { return state->next_reply(); });
}

void FakeModServer::set_value(std::string name, boost::json::value value) {
  std::lock_guard lock(state_->mutex);
  state_->values[name] = std::move(value);
}

boost::json::value FakeModServer::values() const {
  std::lock_guard lock(state_->mutex);
  return state_->values;
}

void FakeModServer::reply_next(FakeHttpResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->replies.push_back(std::move(response));
}

void FakeModServer::answer(std::string path, FakeHttpResponse response) {
  // Over any route already there for this path, whatever the method.
  for (const char* method : {"*", "GET", "POST", "PUT"}) {
    server_.route(method, path, [response](const FakeHttpRequest&) { return response; });
  }
}

}  // namespace trovalen::testing
