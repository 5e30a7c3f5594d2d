#include "tik360/cdp_channel.h"

#include "base/json_mapping.h"
#include "net/url.h"
#include "net/ws_calls.h"
#include "net/ws_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/describe/class.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <variant>

namespace trovalen::tik360 {

namespace asio = boost::asio;
namespace bj = boost::json;
constexpr auto kCdpAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kClosedText = "connexion fermée par TIK360";
constexpr std::string_view kNotLocal = "adresse non locale refusée";

namespace {

// A reply, or the text of a failure to send the request.
using Delivery = std::variant<bj::object, std::string>;

// A request of the DevTools protocol, and the params of an evaluation.
struct CdpRequest {
  std::uint64_t id = 0;
  std::string method;
  bj::value params;
};
BOOST_DESCRIBE_STRUCT(CdpRequest, (), (id, method, params))

struct EvaluateParams {
  std::string expression;
  bool awaitPromise = true;
  bool returnByValue = true;
};
BOOST_DESCRIBE_STRUCT(EvaluateParams, (), (expression, awaitPromise, returnByValue))

}  // namespace

struct CdpChannel::Shared : net::WsCalls<Delivery> {
  using WsCalls::WsCalls;
};

namespace {

// The id of a reply: a non-negative integer member "id".
std::optional<std::uint64_t> reply_id(const bj::value& value) {
  const bj::object* object = value.if_object();
  if (!object) return std::nullopt;
  const bj::value* id = object->if_contains("id");
  if (!id) return std::nullopt;
  if (id->is_uint64()) return id->as_uint64();
  if (id->is_int64() && id->as_int64() >= 0) return static_cast<std::uint64_t>(id->as_int64());
  return std::nullopt;
}

asio::awaitable<void> cdp_reader(std::shared_ptr<CdpChannel::Shared> shared) {
  for (;;) {
    auto message = co_await shared->connection().read();
    if (!message) break;
    bj::error_code parse_error;
    bj::value value = bj::parse(message->payload, parse_error);
    if (parse_error) continue;  // not JSON (a binary frame that is not UTF-8 text does not read either)
    const auto id = reply_id(value);
    if (!id) continue;  // an event, or no reply
    shared->deliver(*id, Delivery(std::move(value.as_object())));
  }
  shared->end();
}

std::string error_text(const bj::value& error) {
  if (const bj::object* object = error.if_object()) {
    if (const bj::value* message = object->if_contains("message"); message && message->is_string()) {
      return std::string(message->as_string());
    }
  }
  return "erreur";
}

}  // namespace

std::expected<LoopbackWsTarget, std::string> parse_debugging_address(std::string_view address,
                                                                     std::optional<std::uint16_t> expected_port) {
  // The prefix byte for byte (no other case, host or scheme), then the whole address read apart:
  // "ws://127.0.0.1:1@host/" starts the same way and names another host.
  if (!address.starts_with("ws://127.0.0.1:")) return std::unexpected(std::string(kNotLocal));
  const auto url = net::parse_address(address);
  if (!url || url->scheme != "ws" || url->host != "127.0.0.1" || url->has_userinfo || url->has_fragment || !url->port) {
    return std::unexpected(std::string(kNotLocal));
  }
  if (expected_port && *url->port != *expected_port) return std::unexpected(std::string(kNotLocal));
  return LoopbackWsTarget{*url->port, url->target()};
}

asio::awaitable<std::expected<std::shared_ptr<CdpChannel>, Tik360Status>> CdpChannel::connect(
    asio::any_io_executor executor, std::string_view address, std::optional<std::uint16_t> expected_port,
    CdpLimits limits) {
  const auto target = parse_debugging_address(address, expected_port);
  if (!target) co_return std::unexpected(Tik360Status::cdp(target.error()));
  auto opened = co_await net::open_loopback_ws(
      executor, target->port, target->target,
      net::WsClientLimits{.max_message_bytes = limits.max_message_bytes, .open_timeout = limits.open_timeout});
  if (!opened) {
    if (opened.error().timed_out) co_return std::unexpected(Tik360Status::of(Tik360Status::Kind::port_silent));
    co_return std::unexpected(Tik360Status::cdp(opened.error().detail));
  }
  auto shared = std::make_shared<Shared>(std::move(*opened));
  const auto strand = shared->connection().executor();
  asio::co_spawn(strand, cdp_reader(shared), asio::detached);
  asio::co_spawn(strand, net::write_queued(shared, [](const std::string& failure) { return Delivery(failure); }),
                 asio::detached);
  co_return std::shared_ptr<CdpChannel>(new CdpChannel(std::move(shared)));
}

CdpChannel::~CdpChannel() { shared_->abort(); }

bool CdpChannel::closed() const { return shared_->closed(); }

asio::awaitable<std::expected<bj::value, Tik360Status>> CdpChannel::call(std::string method, bj::value params) {
  const std::uint64_t id = next_id_.fetch_add(1);
  const bj::value request = json::to_json(CdpRequest{id, std::move(method), std::move(params)});
  auto slot = co_await shared_->start(id, bj::serialize(request));
  if (!slot) co_return std::unexpected(Tik360Status::cdp(std::string(kClosedText)));
  auto [error, delivery] = co_await slot->async_receive(kCdpAwait);
  if (error) {
    (void)shared_->take(id);
    if (error == asio::error::operation_aborted || error == asio::experimental::error::channel_cancelled)
      co_return std::unexpected(Tik360Status::of(Tik360Status::Kind::cancelled));
    co_return std::unexpected(Tik360Status::cdp(std::string(kClosedText)));
  }
  if (const std::string* failed = std::get_if<std::string>(&delivery))
    co_return std::unexpected(Tik360Status::cdp(*failed));
  const bj::object& reply = std::get<bj::object>(delivery);
  if (const bj::value* failure = reply.if_contains("error"))
    co_return std::unexpected(Tik360Status::cdp(error_text(*failure)));
  if (const bj::value* result = reply.if_contains("result")) co_return *result;
  co_return bj::value(nullptr);
}

asio::awaitable<std::expected<bj::value, EvalError>> CdpChannel::evaluate(std::string expression) {
  // Built before the wait (g++ 12 mishandles a braced temporary inside a co_await).
  bj::value params = json::to_json(EvaluateParams{.expression = std::move(expression)});
  auto result = co_await call("Runtime.evaluate", std::move(params));
  if (!result) co_return std::unexpected(EvalError{EvalError::Kind::status, std::move(result.error()), {}});
  if (const bj::object* object = result->if_object()) {
    if (const bj::value* details = object->if_contains("exceptionDetails")) {
      std::string text = "exception";
      bj::error_code ignored;
      if (const bj::value* description = details->find_pointer("/exception/description", ignored);
          description && description->is_string()) {
        text = std::string(description->as_string());
      } else if (const bj::object* d = details->if_object()) {
        if (const bj::value* t = d->if_contains("text"); t && t->is_string()) text = std::string(t->as_string());
      }
      co_return std::unexpected(EvalError{EvalError::Kind::exception, {}, std::move(text)});
    }
    bj::error_code ignored;
    if (const bj::value* value = result->find_pointer("/result/value", ignored)) co_return *value;
  }
  co_return bj::value(nullptr);
}

}  // namespace trovalen::tik360
