#include "fakes/fake_servertap_server.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace trovalen::testing {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> form_value(const std::string& body, const std::string& name) {
  std::string_view rest = body;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

FakeServerTapServer::FakeServerTapServer(std::optional<std::string> key) : key_(std::move(key)) {
  http_.route("POST", "/v1/server/exec", [this](const FakeHttpRequest& request) {
    std::string command = form_value(request.body, "command").value_or("");
    std::function<FakeHttpResponse(const std::string&)> answer;
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(command);
      answer = answer_;
    }
    if (key_ && request.header("key") != key_) return FakeHttpResponse::text("Unauthorized", 401);
    if (answer) return answer(command);
    return FakeHttpResponse::text(boost::json::serialize(boost::json::value("ran: " + command)), 200,
                                  "application/json");
  });
}

void FakeServerTapServer::on_command(std::function<FakeHttpResponse(const std::string& command)> answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

std::vector<std::string> FakeServerTapServer::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

}  // namespace trovalen::testing
