// A stand-in for the TIK360 desktop application, which the live read's tests launch: it serves
// the debugging port it is given ("--remote-debugging-port=<n>", on 127.0.0.1) with
// /json/version, /json/list (its dashboard page) and the WebSockets of the browser, where
// "Browser.close" is answered and ends the program, and of the page, whose scripts are answered
// by their marker as a small dashboard would (two viewers with points, one with taps, one gift). TROVALEN_FAKE_TIK360
// picks another behaviour: "exit" quits at once (a TIK360 that refuses the reading mode), "ignore-close" answers
// "Browser.close" and stays. Each request is appended to the file named by TROVALEN_FAKE_TIK360_LOG, when set. One
// connection at a time.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

void log_line(const std::string& line) {
  if (const char* path = std::getenv("TROVALEN_FAKE_TIK360_LOG")) {
    std::ofstream(path, std::ios::app) << line << '\n';
  }
}

std::string mode() {
  const char* value = std::getenv("TROVALEN_FAKE_TIK360");
  return value ? value : "";
}

std::string request_id(std::string_view message) {
  const auto at = message.find("\"id\":");
  if (at == std::string_view::npos) return "0";
  std::string id;
  for (std::size_t i = at + 5; i < message.size() && (message[i] >= '0' && message[i] <= '9'); ++i) id += message[i];
  return id.empty() ? "0" : id;
}

// The page's value for a script of the live read, by its marker; null for anything else.
std::string page_value(std::string_view message) {
  if (message.find("/*trovalen:setup*/") != std::string_view::npos) return "true";
  if (message.find("/*trovalen:probe*/") != std::string_view::npos) return R"({"hash":"#/home","login":false})";
  if (message.find("/*trovalen:restore*/") != std::string_view::npos) return "true";
  if (message.find("/*trovalen:open*/") != std::string_view::npos) return R"({"found":true,"keys":[]})";
  if (message.find("/*trovalen:page*/") != std::string_view::npos) {
    if (message.find("likers-leaderboard") != std::string_view::npos) {
      return R"({"pagination":{"total":1,"limit":50},"data":[{"user_id":"7","unique_id":"lea","nickname":"Léa","total_likes_sent":40}]})";
    }
    return R"({"pagination":{"total":2,"limit":50},"data":[{"user_id":"7","unique_id":"lea","nickname":"Léa","total_diamonds_donated":12},{"user_id":"8","nickname":"Bob","total_diamonds_donated":3}]})";
  }
  if (message.find("/*trovalen:gifts*/") != std::string_view::npos) {
    return R"({"found":true,"scanned":1,"gifts":[{"id":5655,"name":"Rose","rows":[{"user_id":"7","nickname":"Léa","count":2,"coins":2}]}]})";
  }
  return "null";
}

// Serves one WebSocket connection; false when the program must end.
bool serve_websocket(asio::ip::tcp::socket socket, const http::request<http::string_body>& upgrade) {
  websocket::stream<asio::ip::tcp::socket> ws(std::move(socket));
  beast::error_code error;
  ws.accept(upgrade, error);
  if (error) return true;
  for (;;) {
    beast::flat_buffer buffer;
    ws.read(buffer, error);
    if (error) return true;
    const std::string message = beast::buffers_to_string(buffer.data());
    log_line("ws " + message);
    ws.text(true);
    const bool evaluation = message.find("\"Runtime.evaluate\"") != std::string::npos;
    const std::string result =
        evaluation ? "{\"result\":{\"type\":\"object\",\"value\":" + page_value(message) + "}}" : std::string("{}");
    ws.write(asio::buffer("{\"id\":" + request_id(message) + ",\"result\":" + result + "}"), error);
    if (message.find("\"Browser.close\"") != std::string::npos && mode() != "ignore-close") return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--remote-debugging-port=")) port = std::stoul(std::string(arg.substr(24)));
  }
  log_line("start " + std::to_string(port) + " " + std::to_string(::getpid()));
  if (mode() == "exit" || port == 0 || port > 65535) return 0;
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context, {asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
  const std::string browser = "ws://127.0.0.1:" + std::to_string(port) + "/devtools/browser/fake";
  for (;;) {
    asio::ip::tcp::socket socket(context);
    acceptor.accept(socket);
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    beast::error_code error;
    http::read(socket, buffer, request, error);
    if (error) continue;
    log_line("http " + std::string(request.target()));
    if (websocket::is_upgrade(request)) {
      if (!serve_websocket(std::move(socket), request)) return 0;
      continue;
    }
    http::response<http::string_body> response(http::status::ok, request.version());
    response.set(http::field::content_type, "application/json");
    if (request.target() == "/json/version") {
      response.body() = "{\"Browser\":\"TIK360/1.0\",\"webSocketDebuggerUrl\":\"" + browser + "\"}";
    } else if (request.target() == "/json/list" || request.target() == "/json") {
      response.body() = "[{\"type\":\"page\",\"url\":\"http://127.0.0.1:" + std::to_string(port) +
                        "/#/home\",\"webSocketDebuggerUrl\":\"ws://127.0.0.1:" + std::to_string(port) +
                        "/devtools/page/dashboard\"}]";
    } else {
      response.result(http::status::not_found);
    }
    response.keep_alive(false);
    response.prepare_payload();
    http::write(socket, response, error);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
  }
}
