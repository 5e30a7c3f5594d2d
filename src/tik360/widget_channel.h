// The client of the socket TIK360 serves its own widgets on (127.0.0.1, Socket.IO over a
// WebSocket, default namespace only): questions sent as events with an acknowledgement id, their
// answers matched by id so that several may be in flight, pings answered, no reconnection. It asks
// for the donors of one gift, over all time or within a time range.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::tik360 {

// One viewer of an answer: what they sent of the gift asked about.
struct WidgetRow {
  std::string user_id;  // 1 to 24 ASCII digits, not all "0"
  std::string unique_id;
  std::string nickname;
  std::optional<std::string> profile_picture_url;
  std::uint64_t gift_count = 0;
  std::uint64_t total_diamonds_donated = 0;
  friend bool operator==(const WidgetRow&, const WidgetRow&) = default;
};

// First and last Unix millisecond of a time range, both included.
using TimeRangeMs = std::pair<std::int64_t, std::int64_t>;

using WidgetRows = std::expected<std::vector<WidgetRow>, std::string>;

// What the gift history asks TIK360; the errors are French sentences.
class WidgetSource {
 public:
  virtual ~WidgetSource() = default;
  // The donors of a gift (at most 100), in the answer's order.
  virtual boost::asio::awaitable<WidgetRows> fetch_tik360_history(std::uint64_t gift_id,
                                                                  std::optional<TimeRangeMs> range) = 0;
  // Whether TIK360 knows any donor of the gift.
  virtual boost::asio::awaitable<std::expected<bool, std::string>> gift_has_rows(std::uint64_t gift_id) = 0;
};

inline constexpr std::uint16_t kWidgetPort = 8082;

struct WidgetTimings {
  std::chrono::milliseconds handshake{8'000};
  std::chrono::milliseconds joined{8'000};  // from the handshake's end to the namespace's acknowledgement
  std::chrono::milliseconds answer{30'000};
};

// Where the channel is sought and whom it trusts there.
struct WidgetEndpoint {
  std::uint16_t port = kWidgetPort;
  // Whether the listener on the port is a TIK360 process (blocking; run on `pool`): another
  // program listening there is not spoken to. Empty: no check.
  std::function<bool(std::uint16_t port)> listener_is_tik360;
  boost::asio::any_io_executor pool;
  WidgetTimings timings;
  std::size_t max_message_bytes = 64u << 20;
};

// The check of this computer: the port's listening process is one of the running TIK360's.
[[nodiscard]] std::function<bool(std::uint16_t)> system_widget_listener_check();

inline constexpr std::string_view kWidgetNotOpen =
    "TIK360 n'est pas ouvert sur ce PC (ou son canal local ne répond pas) : ouvre TIK360, connecte-toi à ton compte, "
    "puis recommence.";
inline constexpr std::string_view kWidgetClosed = "TIK360 a fermé son canal local.";
inline constexpr std::string_view kWidgetSilent = "TIK360 ne répond plus.";

// The open channel. Dropping it ends its reader and closes the socket (no close frame).
class WidgetClient final : public WidgetSource {
 public:
  struct Shared;

  ~WidgetClient() override;
  WidgetClient(const WidgetClient&) = delete;
  WidgetClient& operator=(const WidgetClient&) = delete;

  // Sends the event `method` with `params` and waits for its acknowledgement: the value it
  // carries (the array of its arguments).
  boost::asio::awaitable<std::expected<boost::json::value, std::string>> widget_call(std::string method,
                                                                                     boost::json::value params);

  boost::asio::awaitable<WidgetRows> fetch_tik360_history(std::uint64_t gift_id,
                                                          std::optional<TimeRangeMs> range) override;
  boost::asio::awaitable<std::expected<bool, std::string>> gift_has_rows(std::uint64_t gift_id) override;

  // Whether the reader has ended (the channel is then closed for good).
  [[nodiscard]] bool closed() const;

 private:
  friend boost::asio::awaitable<std::expected<std::unique_ptr<WidgetClient>, std::string>> connect_widget(
      boost::asio::any_io_executor, WidgetEndpoint);
  WidgetClient(std::shared_ptr<Shared> shared, std::chrono::milliseconds answer_limit)
      : shared_(std::move(shared)), answer_limit_(answer_limit) {}

  std::shared_ptr<Shared> shared_;
  std::chrono::milliseconds answer_limit_;
  std::atomic<std::uint64_t> next_id_{1};
};

// Opens the channel: the WebSocket transport at once, then the default namespace joined. The
// French error `kWidgetNotOpen` for every failure.
[[nodiscard]] boost::asio::awaitable<std::expected<std::unique_ptr<WidgetClient>, std::string>> connect_widget(
    boost::asio::any_io_executor executor, WidgetEndpoint endpoint);

// The params of a leaderboard question, keys in byte order of their names.
[[nodiscard]] boost::json::value leaderboard_params(std::uint64_t gift_id, std::uint64_t limit,
                                                    std::optional<TimeRangeMs> range);

// The rows of an acknowledgement's value, or TIK360's refusal.
[[nodiscard]] WidgetRows parse_widget_answer(const boost::json::value& value);
// One element of an answer's "data"; nothing when it is skipped.
[[nodiscard]] std::optional<WidgetRow> parse_widget_row(const boost::json::value& element);

}  // namespace trovalen::tik360
