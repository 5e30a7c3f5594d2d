#include "tik360/widget_channel.h"

#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "net/ws_calls.h"
#include "net/ws_client.h"
#include "platform/processes.h"
#include "tik360/process_scan.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/describe/class.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

namespace trovalen::tik360 {

namespace asio = boost::asio;
namespace bj = boost::json;
using boost::system::error_code;

namespace {

constexpr auto kWidgetAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kQuestion = "widget:getLeaderboardData";

// An acknowledgement's value, or the failure to send the question.
struct WidgetSendFailed {};
using WidgetDelivery = std::variant<bj::value, WidgetSendFailed>;
using WidgetJoined = asio::experimental::concurrent_channel<void(error_code)>;

}  // namespace

struct WidgetClient::Shared : net::WsCalls<WidgetDelivery> {
  using WsCalls::WsCalls;
  std::shared_ptr<WidgetJoined> joined;  // closed with the reader's end
};

namespace {

// "43<id><json>": the answer handed to the question waiting for that id; a frame without a
// readable id, or an answer nobody waits for, is dropped.
void route_acknowledgement(WidgetClient::Shared& shared, std::string_view rest) {
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return;
  std::uint64_t id = 0;
  const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + digits, id);
  if (parsed != std::errc() || end != rest.data() + digits) return;  // above 64 bits
  bj::error_code parse_error;
  bj::value value = bj::parse(rest.substr(digits), parse_error);
  if (parse_error) value = nullptr;
  shared.deliver(id, WidgetDelivery(std::move(value)));
}

asio::awaitable<void> widget_reader(std::shared_ptr<WidgetClient::Shared> shared) {
  bool joined = false;
  for (;;) {
    auto message = co_await shared->connection().read();
    if (!message) break;
    if (message->binary) continue;
    const std::string_view text = message->payload;
    if (text.empty()) continue;
    if (text == "0") {
      co_await shared->send("40");
    } else if (text == "2") {
      co_await shared->send("3");
    } else if (text.size() == 1) {
      continue;
    } else if (text.starts_with("44")) {
      break;  // the namespace refused us
    } else if (text.starts_with("40")) {
      if (!joined) {
        joined = true;
        shared->joined->try_send(error_code());
      }
    } else if (text.starts_with("0")) {
      co_await shared->send("40");
    } else if (text.starts_with("43")) {
      route_acknowledgement(*shared, text.substr(2));
    }
  }
  shared->end();
  shared->joined->close();
}

using WidgetSlot = WidgetClient::Shared::Slot;

asio::awaitable<std::tuple<error_code, WidgetDelivery>> receive_answer(std::shared_ptr<WidgetSlot> slot) {
  co_return co_await slot->async_receive(kWidgetAwait);
}

asio::awaitable<std::tuple<error_code>> receive_joined(std::shared_ptr<WidgetJoined> joined) {
  co_return co_await joined->async_receive(kWidgetAwait);
}

// A key's value as text: a text, or the JSON text of a number; nothing otherwise.
std::optional<std::string> text_or_number(const bj::object& object, std::string_view key) {
  const bj::value* value = object.if_contains(key);
  if (!value) return std::nullopt;
  if (value->is_string()) return std::string(value->as_string());
  if (value->is_number()) return bj::serialize(*value);
  return std::nullopt;
}

// A count: a finite, non-negative number (or text of one), rounded half away from zero and held
// at the largest 64-bit value; 0 for anything else.
std::uint64_t count_of(const bj::object& object, std::string_view key) {
  const bj::value* value = object.if_contains(key);
  if (!value) return 0;
  double number = 0;
  if (value->is_number()) {
    number = value->to_number<double>();
  } else if (value->is_string()) {
    const std::string_view text = trim_white_space(value->as_string());
    const auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || parsed != std::errc() || end != text.data() + text.size()) return 0;
  } else {
    return 0;
  }
  if (!std::isfinite(number) || number < 0) return 0;
  const double rounded = std::round(number);
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

bool is_viewer_id(std::string_view id) {
  if (id.empty() || id.size() > 24) return false;
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return id.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

std::function<bool(std::uint16_t)> system_widget_listener_check() {
  return [](std::uint16_t port) {
    const RunningTik360 scan = scan_tik360_processes();
    if (!scan.running) return false;
    const auto owner = platform::tcp_listener_process(port);
    return owner && std::find(scan.pids.begin(), scan.pids.end(), *owner) != scan.pids.end();
  };
}

asio::awaitable<std::expected<std::unique_ptr<WidgetClient>, std::string>> connect_widget(
    asio::any_io_executor executor, WidgetEndpoint endpoint) {
  const auto refused = [] { return std::unexpected(std::string(kWidgetNotOpen)); };
  if (endpoint.listener_is_tik360) {
    auto check = [check = endpoint.listener_is_tik360, port = endpoint.port] { return check(port); };
    const bool trusted = endpoint.pool ? co_await async::spawn_blocking(endpoint.pool, std::move(check)) : check();
    if (!trusted) co_return refused();
  }
  auto opened = co_await net::open_loopback_ws(
      executor, endpoint.port, "/socket.io/?EIO=4&transport=websocket",
      net::WsClientLimits{.max_message_bytes = endpoint.max_message_bytes, .open_timeout = endpoint.timings.handshake});
  if (!opened) co_return refused();
  auto shared = std::make_shared<WidgetClient::Shared>(std::move(*opened));
  const auto strand = shared->connection().executor();
  shared->joined = std::make_shared<WidgetJoined>(strand, 1);
  asio::co_spawn(strand, widget_reader(shared), asio::detached);
  asio::co_spawn(strand,
                 net::write_queued(shared, [](const std::string&) { return WidgetDelivery(WidgetSendFailed{}); }),
                 asio::detached);
  std::unique_ptr<WidgetClient> client(new WidgetClient(shared, endpoint.timings.answer));
  auto joined = co_await async::with_deadline(receive_joined(shared->joined), endpoint.timings.joined);
  if (!joined || std::get<0>(*joined)) co_return refused();  // the client's end closes the socket
  co_return client;
}

WidgetClient::~WidgetClient() { shared_->abort(); }

bool WidgetClient::closed() const { return shared_->closed(); }

asio::awaitable<std::expected<bj::value, std::string>> WidgetClient::widget_call(std::string method, bj::value params) {
  const std::uint64_t id = next_id_.fetch_add(1);
  bj::array event;
  event.emplace_back(std::move(method));
  event.emplace_back(std::move(params));
  // A channel whose reader ended answers nothing more: the question fails at once.
  auto slot = co_await shared_->start(id, fmt::format("42{}{}", id, bj::serialize(event)));
  if (!slot) co_return std::unexpected(std::string(kWidgetClosed));
  auto answer = co_await async::with_deadline(receive_answer(slot), answer_limit_);
  // The limit passing cancels the wait, which may then end with its cancellation as its result.
  const bool closed = answer && std::get<0>(*answer) == asio::experimental::error::channel_closed;
  if (!answer || (std::get<0>(*answer) && !closed)) {
    (void)shared_->take(id);  // a late answer is dropped by the reader
    co_return std::unexpected(std::string(kWidgetSilent));
  }
  auto& [error, delivery] = *answer;
  if (closed || std::holds_alternative<WidgetSendFailed>(delivery)) {
    (void)shared_->take(id);
    co_return std::unexpected(std::string(kWidgetClosed));
  }
  co_return std::move(std::get<bj::value>(delivery));
}

namespace {

// A leaderboard question's params; the time range only when there is one.
struct LeaderboardParams {
  std::optional<std::int64_t> endTimestamp;
  std::uint64_t giftId = 0;
  std::uint64_t limit = 0;
  std::string mode = "coins";
  std::optional<std::int64_t> startTimestamp;
};
BOOST_DESCRIBE_STRUCT(LeaderboardParams, (), (endTimestamp, giftId, limit, mode, startTimestamp))

constexpr std::string_view kRangeMembers[] = {"endTimestamp", "startTimestamp"};
json::RecordForm json_record_form(json::MapTag, const LeaderboardParams*) {
  return {.required = {}, .omitted_when_empty = kRangeMembers};
}

}  // namespace

bj::value leaderboard_params(std::uint64_t gift_id, std::uint64_t limit, std::optional<TimeRangeMs> range) {
  LeaderboardParams params{.giftId = gift_id, .limit = limit};
  if (range) {
    params.endTimestamp = range->second;
    params.startTimestamp = range->first;
  }
  return json::to_json(params);
}

asio::awaitable<WidgetRows> WidgetClient::fetch_tik360_history(std::uint64_t gift_id,
                                                               std::optional<TimeRangeMs> range) {
  auto answer = co_await widget_call(std::string(kQuestion), leaderboard_params(gift_id, 100, range));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return parse_widget_answer(*answer);
}

asio::awaitable<std::expected<bool, std::string>> WidgetClient::gift_has_rows(std::uint64_t gift_id) {
  auto answer = co_await widget_call(std::string(kQuestion), leaderboard_params(gift_id, 1, std::nullopt));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto rows = parse_widget_answer(*answer);
  if (!rows) co_return std::unexpected(std::move(rows.error()));
  co_return !rows->empty();
}

WidgetRows parse_widget_answer(const bj::value& value) {
  const bj::value* first = &value;
  static const bj::value kNull;
  if (const bj::array* args = value.if_array()) first = args->empty() ? &kNull : &args->front();
  const bj::object* object = first->if_object();
  if (!object) return std::vector<WidgetRow>{};
  if (const bj::value* error = object->if_contains("error"); error && error->is_string()) {
    return std::unexpected(fmt::format("TIK360 a répondu une erreur : {}", first_chars(error->as_string(), 120)));
  }
  if (const bj::value* data = object->if_contains("data"); data && data->is_array()) {
    std::vector<WidgetRow> rows;
    for (const bj::value& element : data->as_array()) {
      if (auto row = parse_widget_row(element)) rows.push_back(std::move(*row));
    }
    return rows;
  }
  if (const bj::value* success = object->if_contains("success"); success && success->is_bool() && !success->as_bool()) {
    return std::unexpected(std::string("TIK360 a refusé la question"));
  }
  return std::vector<WidgetRow>{};
}

std::optional<WidgetRow> parse_widget_row(const bj::value& element) {
  const bj::object* object = element.if_object();
  if (!object) return std::nullopt;
  const std::string raw_id = text_or_number(*object, "user_id").value_or("");
  const std::string_view user_id = trim_white_space(raw_id);
  if (!is_viewer_id(user_id)) return std::nullopt;
  WidgetRow row;
  row.user_id = std::string(user_id);
  row.gift_count = count_of(*object, "gift_count");
  row.total_diamonds_donated = count_of(*object, "total_diamonds_donated");
  if (row.gift_count == 0 && row.total_diamonds_donated == 0) return std::nullopt;
  row.unique_id = text_or_number(*object, "unique_id").value_or("");
  row.nickname = text_or_number(*object, "nickname").value_or("");
  if (const bj::value* url = object->if_contains("profile_picture_url"); url && url->is_string()) {
    row.profile_picture_url = std::string(url->as_string());
  }
  return row;
}

}  // namespace trovalen::tik360
