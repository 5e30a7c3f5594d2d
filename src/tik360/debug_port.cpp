#include "tik360/debug_port.h"

#include "net/http_client.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

namespace trovalen::tik360 {

namespace asio = boost::asio;
namespace bj = boost::json;

asio::awaitable<std::optional<bj::value>> get_local_json(asio::any_io_executor pool, std::uint16_t port,
                                                         std::string path, LocalJsonLimits limits) {
  net::HttpClientOptions options;
  options.schemes = net::AllowedSchemes::http_and_https;
  options.total_timeout = limits.timeout;
  options.connect_timeout = limits.timeout;
  options.max_response_bytes = limits.max_body_bytes;
  options.no_proxy = true;
  auto client = net::HttpClient::create(std::move(options));
  if (!client) co_return std::nullopt;
  net::HttpRequest request;
  request.url = fmt::format("http://127.0.0.1:{}{}", port, path);
  auto result = co_await client->async_perform(std::move(request), pool);
  if (!result) co_return std::nullopt;
  bj::error_code error;
  bj::value value = bj::parse(result->body, error);
  if (error) co_return std::nullopt;
  co_return value;
}

asio::awaitable<std::expected<void, Tik360Status>> sleep_or_cancel(std::chrono::milliseconds duration,
                                                                   async::CancellationToken token) {
  using namespace asio::experimental::awaitable_operators;
  const Tik360Status cancelled = Tik360Status::of(Tik360Status::Kind::cancelled);
  if (token.is_cancelled()) co_return std::unexpected(cancelled);
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  const auto first = co_await (timer.async_wait(asio::use_awaitable) || token.wait());
  if (first.index() == 1 || token.is_cancelled()) co_return std::unexpected(cancelled);
  co_return std::expected<void, Tik360Status>();
}

}  // namespace trovalen::tik360
