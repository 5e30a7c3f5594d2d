// The live sources the live task runs, one connection attempt at a time: the TikTok adapter,
// which signs the room connection through the signing service, runs the webcast client on a
// runtime of its own and forwards its converted events, and the simulated source, which feeds
// made-up gifts through the same combo forwarding. Errors are French texts for the streamer;
// some tell the live task how long to wait before the next attempt.
#pragma once

#include "async/semaphore.h"
#include "base/secret_text.h"
#include "core/client_settings.h"
#include "live_records/zeza_event.h"
#include "net/network_failure.h"
#include "settings/settings.h"
#include "tiktok/combos.h"
#include "tiktok/eulerstream.h"
#include "tiktok/forwarder.h"
#include "tiktok/handler_context.h"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trovalen::tiktok {

// The durations of the live pipeline. The shipped program keeps the defaults.
struct AdapterTimings {
  // The platform silent this long ends the connection.
  std::chrono::milliseconds idle_period{60'000};
  // The room connection must be up within this long.
  std::chrono::milliseconds connect_deadline{30'000};
  // At least this long between two signing requests.
  std::chrono::milliseconds signing_spacing{20'000};
  // A running gift streak with no message for this long is closed.
  std::chrono::milliseconds combo_timeout{1'500};
  // A simulation waits this long after its last gift before it disconnects.
  std::chrono::milliseconds simulation_tail{2'000};
};

// Where the adapter connects. The shipped program keeps the defaults; tests point both at local
// fakes (the network's loopback test mode then applies to the signer as well).
struct AdapterSettings {
  AdapterTimings timings;
  std::string sign_api_base = std::string(sign_protocol::kApiBase);
  castwell::NetworkSettings network;
};

// The start-up's test override of where the live connects (an AdapterSettings).
inline constexpr std::string_view kLiveAdapterService = "live_adapter";

// A failure after which the live task should wait before it tries again.
struct RetryLater {
  std::string message;  // also the failure's display text
  std::chrono::milliseconds after{0};
  bool offline = false;  // the live is not running (rather than a refusal by the signing service)
  friend bool operator==(const RetryLater&, const RetryLater&) = default;
};

// A failed run: a text to show, or a RetryLater; with the kind of network failure when the
// platform could not be reached at all (the page words that one itself).
class AdapterError {
 public:
  explicit AdapterError(std::string text, std::optional<net::NetworkFailure> network = std::nullopt)
      : value_(std::move(text)), network_(network) {}
  explicit AdapterError(RetryLater retry) : value_(std::move(retry)) {}

  [[nodiscard]] const std::string& text() const {
    if (const auto* retry = std::get_if<RetryLater>(&value_)) {
      return retry->message;
    }
    return std::get<std::string>(value_);
  }
  [[nodiscard]] const RetryLater* retry_later() const { return std::get_if<RetryLater>(&value_); }
  [[nodiscard]] std::optional<net::NetworkFailure> network_failure() const { return network_; }

  friend bool operator==(const AdapterError&, const AdapterError&) = default;

 private:
  std::variant<std::string, RetryLater> value_;
  std::optional<net::NetworkFailure> network_;
};

using ConnectResult = std::expected<void, AdapterError>;

// The state a run of the adapter keeps for the next one.
struct AdapterState {
  std::string user_name;  // trimmed, leading "@" removed
  std::uint64_t live_generation = 0;
  ComboState combos;  // survives reconnections of the same live
};

class RuntimeReaper;
class WebcastHandler;

// One per application, shared by every source and run.
class AdapterShared {
 public:
  explicit AdapterShared(AdapterSettings settings = {});

  const AdapterSettings& settings() const { return settings_; }

  // When the last signing request went out.
  const std::shared_ptr<SigningClock>& signing_clock() const { return signing_clock_; }

  // reset_zeza adds 1; a run whose state holds another value starts with fresh combos.
  std::atomic<std::uint64_t>& live_generation() { return live_generation_; }

  // One run at a time uses the state; the permit is held for the whole run.
  async::Semaphore& state_lock() { return state_lock_; }
  AdapterState& state() { return state_; }

  // Where ended runs leave their runtime to finish.
  const std::shared_ptr<RuntimeReaper>& reaper() const { return reaper_; }

  // The webcast handler every run registers; each run publishes its context there.
  const std::shared_ptr<WebcastHandler>& handler() const { return handler_; }

 private:
  AdapterSettings settings_;
  std::shared_ptr<RuntimeReaper> reaper_;
  std::shared_ptr<WebcastHandler> handler_;
  std::shared_ptr<SigningClock> signing_clock_ = std::make_shared<SigningClock>();
  std::atomic<std::uint64_t> live_generation_{0};
  async::Semaphore state_lock_{1};
  AdapterState state_;
};

// What the live task runs for one connection attempt.
class ZezaSource {
 public:
  virtual ~ZezaSource() = default;
  // One run towards `events` (the live task's event buffer). Cancelling the awaiting operation
  // (or destroying its frame) ends the run, its connection included.
  virtual boost::asio::awaitable<ConnectResult> connect(std::string user_name, ZezaChannel events) = 0;
  // Live events this source had to give up so far.
  [[nodiscard]] virtual std::uint64_t lost_events() const = 0;
  // The next connection starts a new live (fresh gift combos).
  virtual void reset_zeza() = 0;
};

// The TikTok adapter.
class AdapterSource final : public ZezaSource {
 public:
  AdapterSource(std::optional<SecretText> sign_api_key, std::shared_ptr<AdapterShared> shared);

  boost::asio::awaitable<ConnectResult> connect(std::string user_name, ZezaChannel events) override;
  [[nodiscard]] std::uint64_t lost_events() const override;
  void reset_zeza() override;

 private:
  std::optional<SecretText> sign_api_key_;
  EventCounter lost_events_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<AdapterShared> shared_;
};

// What the simulate command asks for.
struct SimulationRequest {
  std::string viewer_id;
  std::string viewer_nick;
  std::string gift_name;
  std::uint64_t gift_id = 0;
  std::uint64_t group_id = 0;
  std::uint64_t gap_ms = 0;
  std::uint32_t events = 0;
  std::uint32_t diamonds = 0;
  std::uint32_t count_each = 0;  // 0 counts as 1
  bool streakable = false;
  bool finished_each = false;
};

// The simulated source "sim": made-up gifts, marked as simulated, through the combo forwarding.
class SimulatedSource final : public ZezaSource {
 public:
  explicit SimulatedSource(SimulationRequest request, AdapterTimings timings = {});

  boost::asio::awaitable<ConnectResult> connect(std::string user_name, ZezaChannel events) override;
  [[nodiscard]] std::uint64_t lost_events() const override { return 0; }
  void reset_zeza() override {}

 private:
  SimulationRequest request_;
  AdapterTimings timings_;
};

// A new adapter source with the key of the current settings (absent when blank).
[[nodiscard]] std::shared_ptr<ZezaSource> make_zeza_source(const SettingsStore& settings,
                                                           std::shared_ptr<AdapterShared> shared);

// The user name as the adapter uses it: trimmed, then every leading "@" removed (not trimmed
// again).
[[nodiscard]] std::string normalize_user_name(std::string_view user_name);

// The room id of the connected live of `user_name` (trimmed, leading "@" removed, compared byte
// for byte), when the handler's context is bound to it.
[[nodiscard]] std::optional<std::string> current_room_id(const AdapterShared& shared, std::string_view user_name);

// The failure of a connection attempt the webcast client refused, from its error, the signer's
// outcome (which it takes, leaving the slot empty) and the network failure of a look-up that got
// no answer, when there was one. Its text is French.
[[nodiscard]] AdapterError connect_failure_error(std::string_view user_name, castwell::ClientError error,
                                                 SignOutcomeSlot& slot,
                                                 std::optional<net::NetworkFailure> network = std::nullopt);

// One run of the adapter (AdapterSource::connect).
boost::asio::awaitable<ConnectResult> adapter_connect(std::shared_ptr<AdapterShared> shared,
                                                      std::optional<SecretText> sign_api_key, EventCounter lost_events,
                                                      std::string user_name, ZezaChannel events);

}  // namespace trovalen::tiktok
